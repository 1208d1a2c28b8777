/*
 * Runs a real nginx as a child process on a rewritten copy of the deployed configuration. The
 * constructor edits the text in memory, writes it to the caller's folder, forks, and polls the
 * chosen port until a connection succeeds. The stored pid is what the destructor signals and
 * reaps, and the error log is read back from that same folder.
 */
#include "support/test_nginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ot::test {

namespace {

const char* const kNginx = "/usr/sbin/nginx";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Changes the first match only. A missing match throws, so an edit to the deployed file cannot
// leave a setting silently unreplaced.
void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("nginx.conf no longer has: " + from);
    text.replace(at, from.size(), to);
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A loopback port nothing listens on right now.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 makes the kernel choose; getsockname then writes its choice back into address.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

bool TestNginx::available() { return access(kNginx, X_OK) == 0; }

TestNginx::TestNginx(const std::filesystem::path& dir, const std::array<int, 3>& upstreams, int workers)
    : dir_(dir) {
    std::string conf = readFile(std::string(OVERTAKE_SOURCE_DIR) + "/server/deploy/nginx.conf");
    replaceOnce(conf, "user www-data;", geteuid() == 0 ? "user root;" : "");
    // With "daemon off" nginx stays in the forked process, so pid_ is the master that can be
    // signalled and waited for.
    replaceOnce(conf, "worker_processes auto;",
                "worker_processes " + std::to_string(workers) + ";\ndaemon off;");
    replaceOnce(conf, "pid /run/nginx.pid;", "pid " + (dir / "nginx.pid").string() + ";");
    replaceOnce(conf, "error_log /var/log/nginx/error.log;",
                "error_log " + (dir / "nginx.err").string() + ";");
    for (std::size_t i = 0; i < upstreams.size(); ++i)
        replaceOnce(conf, "127.0.0.1:4781" + std::to_string(i + 1),
                    "127.0.0.1:" + std::to_string(upstreams[i]));
    port_ = freePort();
    replaceOnce(conf, "listen 443;", "listen 127.0.0.1:" + std::to_string(port_) + ";");
    std::ofstream(dir / "nginx.conf") << conf;

    pid_ = fork();
    if (pid_ == 0) {
        execl(kNginx, kNginx, "-p", dir.c_str(), "-c", (dir / "nginx.conf").c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts(port_) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!accepts(port_)) {
        // The destructor does not run when a constructor throws, so the child is killed and reaped
        // here.
        const std::string log = errorLog();
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("nginx does not accept connections: " + log);
    }
}

TestNginx::~TestNginx() {
    // kill takes 0 and negative pids as process groups or every process, so only a real child is
    // signalled.
    if (pid_ <= 0) return;
    kill(pid_, SIGQUIT);
    int status = 0;
    waitpid(pid_, &status, 0);
}

std::string TestNginx::errorLog() const { return readFile(dir_ / "nginx.err"); }

}  // namespace ot::test
