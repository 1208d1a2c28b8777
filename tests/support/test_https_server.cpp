#include "support/test_https_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace ot::test {

TestHttpsServer::TestHttpsServer(const TlsFiles& files) : server_(files.cert.c_str(), files.key.c_str()) {
    if (!server_.is_valid()) throw std::runtime_error("test server: cannot load " + files.cert.string());
    // Idle connections end soon, so stopping never waits on a client's
    // kept-alive connection for long.
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: no free port");
}

TestHttpsServer::~TestHttpsServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

void TestHttpsServer::start() {
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the server runs would be lost, and the listening thread
    // would then accept for ever: return only once it runs.
    for (int i = 0; i < 10000 && !server_.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server_.is_running()) throw std::runtime_error("test server: did not start");
}

std::string TestHttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

bool TestHttpsServer::holdUntilStopped(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return released_.wait_for(lock, limit, [this] { return stopping_; });
}

bool TestHttpsServer::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

int refusedPort() {
    // Bound but never listening: the kernel refuses connections to it while
    // this socket holds the port, and the port stays ours for the process.
    static const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("test server: cannot bind a port");
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        return static_cast<int>(ntohs(addr.sin_port));
    }();
    return port;
}

}  // namespace ot::test
