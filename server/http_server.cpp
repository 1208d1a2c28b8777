#include "http_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "input_rules.h"
#include "server_log.h"

namespace ot::server {

namespace {

constexpr time_t kIoTimeoutSeconds = 5;
constexpr int kListenBacklog = 1024;
constexpr auto kStopGrace = std::chrono::seconds(5);

// The last OpenSSL error in words, "" when none was queued.
std::string opensslError() {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text = buffer;
    }
    return text;
}

bool readable(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (file && file.peek() != std::ifstream::traits_type::eof()) return true;
    error = file ? "cannot read " + path + ": the file is empty"
                 : "cannot read " + path + ": " + std::strerror(errno);
    return false;
}

// Serves each connection on a thread of its own. `ready` threads wait for
// connections; while every thread is busy (a slow client holds its thread
// for as long as it trickles bytes within the read time-out, a keep-alive
// client for its whole session) another starts, up to `limit`; the extra
// ones end after a while without work. Only beyond `limit` does a
// connection wait for a thread.
class GrowingThreadPool final : public httplib::TaskQueue {
public:
    GrowingThreadPool(std::size_t ready, std::size_t limit) : ready_(ready), limit_(std::max(ready, limit)) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < ready_; ++i) startThread();
    }
    ~GrowingThreadPool() override { shutdown(); }
    GrowingThreadPool(const GrowingThreadPool&) = delete;
    GrowingThreadPool& operator=(const GrowingThreadPool&) = delete;

    void enqueue(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            if (jobs_.size() > idle_ && threads_.size() < limit_) startThread();
        }
        work_.notify_one();
    }

    // Runs the queued jobs to their end, then joins every thread.
    void shutdown() override {
        std::list<Worker> all;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        std::unique_lock lock(mutex_);
        while (!threads_.empty()) {
            all.splice(all.end(), threads_);
            lock.unlock();
            for (Worker& w : all) w.thread.join();
            all.clear();
            lock.lock();
        }
    }

private:
    struct Worker {
        std::thread thread;
        bool done = false;
    };

    static constexpr auto kIdleEnd = std::chrono::seconds(10);

    // Under the lock.
    void startThread() {
        // Threads that ended since the last start are joined here.
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (!it->done) {
                ++it;
                continue;
            }
            it->thread.join();
            it = threads_.erase(it);
        }
        const auto self = threads_.emplace(threads_.end());
        self->thread = std::thread([this, self] { serve(self); });
    }

    void serve(std::list<Worker>::iterator self) {
        std::unique_lock lock(mutex_);
        while (true) {
            ++idle_;
            const bool woken = work_.wait_for(lock, kIdleEnd, [&] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) {
                if (stopping_) break;
                if (!woken && running() > ready_) break;
                continue;
            }
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
        self->done = true;
    }

    // Under the lock: threads that have not ended.
    [[nodiscard]] std::size_t running() const {
        return static_cast<std::size_t>(
            std::count_if(threads_.begin(), threads_.end(), [](const Worker& w) { return !w.done; }));
    }

    const std::size_t ready_;
    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<std::function<void()>> jobs_;
    std::list<Worker> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// Shuts down every connection accepted on `port` (the listening socket is
// closed by then), so that the threads serving them see the end of their
// streams. Sockets of the process are found through /proc/self/fd; a
// database connection has another local port and is left alone.
int cutConnections(int port) {
    int cut = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = -1;
        const std::string name = entry.path().filename().string();
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
        int localPort = -1;
        if (local.ss_family == AF_INET)
            localPort = ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
        if (local.ss_family == AF_INET6)
            localPort = ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
        if (localPort != port || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        if (::shutdown(fd, SHUT_RDWR) == 0) ++cut;
    }
    return cut;
}

const char* reasonOf(int status) {
    switch (status) {
        case 400:
            return "bad request";
        case 404:
            return "not found";
        case 405:
            return "method not allowed";
        case 408:
            return "request timed out";
        case 414:
            return "address too long";
        case 416:
            return "range not satisfiable";
        case 500:
            return "internal error";
        case 503:
            return "unavailable";
        default:
            return "request refused";
    }
}

}  // namespace

struct LeaderboardHttpServer::Impl {
    Impl(const LeaderboardApi& a, const ServerOptions& o) : api(a), options(o) {}

    void configure() {
        httplib::Server& s = *server;
        const auto ready = static_cast<std::size_t>(options.threads);
        const auto limit = static_cast<std::size_t>(options.maxConnections);
        s.new_task_queue = [ready, limit] { return new GrowingThreadPool(ready, limit); };
        s.set_payload_max_length(kMaxBodyBytes);
        s.set_keep_alive_max_count(1000);
        s.set_keep_alive_timeout(kIoTimeoutSeconds);
        s.set_read_timeout(kIoTimeoutSeconds, 0);
        s.set_write_timeout(kIoTimeoutSeconds, 0);
        s.set_tcp_nodelay(true);
        // SO_REUSEADDR lets a restarted server listen while its old
        // connections linger. Not the library's default SO_REUSEPORT: with it
        // a second server on a port in use would share the port silently
        // instead of being refused.
        s.set_socket_options([this](int sock) {
            const int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            listenSocket = sock;
        });

        // Routing happens on the raw target in the API: the library's own
        // routing sees the path already decoded, where a name's "%2F" would
        // have become a separator.
        const auto serve = [this](const httplib::Request& req, httplib::Response& res) {
            const ApiResponse answer = api.handle(ApiRequest{
                req.method, req.target, req.get_header_value("Content-Type"), req.body, req.remote_addr});
            res.status = answer.status;
            if (answer.retryAfterSeconds > 0)
                res.set_header("Retry-After", std::to_string(answer.retryAfterSeconds));
            res.set_header("Cache-Control", "no-store");
            res.set_content(answer.body, "application/json");
        };
        const std::string anything = "[\\s\\S]*";
        s.Get(anything, serve);
        s.Post(anything, serve);
        s.Put(anything, serve);
        s.Patch(anything, serve);
        s.Delete(anything, serve);
        s.Options(anything, serve);

        // What the library refuses by itself (a body over the limit, an
        // unknown method, a broken request line) also answers in JSON.
        s.set_error_handler(
            httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
                if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
                ApiResponse answer = res.status == 413
                                         ? LeaderboardApi::error(400, "body is larger than 4096 bytes")
                                         : LeaderboardApi::error(res.status, reasonOf(res.status));
                res.status = answer.status;
                res.set_content(answer.body, "application/json");
                return httplib::Server::HandlerResponse::Handled;
            }));
        s.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr thrown) {
                std::string what = "unknown exception";
                try {
                    if (thrown) std::rethrow_exception(thrown);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                logError("request failed: " + what);
                const ApiResponse answer = LeaderboardApi::error(500, "internal error");
                res.status = answer.status;
                res.set_content(answer.body, "application/json");
            });
    }

    const LeaderboardApi& api;
    const ServerOptions options;
    std::unique_ptr<httplib::Server> server;
    int port = -1;
    int listenSocket = -1;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopRequested = false;
    bool runFinished = false;
};

LeaderboardHttpServer::LeaderboardHttpServer(const LeaderboardApi& api, const ServerOptions& options)
    : impl_(std::make_unique<Impl>(api, options)) {}

LeaderboardHttpServer::~LeaderboardHttpServer() = default;

bool LeaderboardHttpServer::bind(std::string& error) {
    const ServerOptions& o = impl_->options;
    if (o.insecureHttp) {
        impl_->server = std::make_unique<httplib::Server>();
    } else {
        if (!readable(o.certFile, error) || !readable(o.keyFile, error)) return false;
        ERR_clear_error();
        auto tls = std::make_unique<httplib::SSLServer>(o.certFile.c_str(), o.keyFile.c_str());
        if (!tls->is_valid()) {
            const std::string why = opensslError();
            error = "cannot use the certificate " + o.certFile + " with the key " + o.keyFile +
                    (why.empty() ? std::string(" (not PEM, or the key does not belong to the certificate)")
                                 : ": " + why);
            return false;
        }
        impl_->server = std::move(tls);
    }
    impl_->configure();
    errno = 0;
    if (o.port == 0) {
        impl_->port = impl_->server->bind_to_any_port(o.host);
    } else if (impl_->server->bind_to_port(o.host, o.port)) {
        impl_->port = o.port;
    }
    if (impl_->port < 0) {
        error = "cannot listen on " + o.host + ":" + std::to_string(o.port) +
                (errno ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    // The library listens with a backlog of 5, so a burst of clients
    // connecting at once would see dropped handshakes and retry a second
    // later; listening again on the socket only raises the backlog.
    if (impl_->listenSocket >= 0) ::listen(impl_->listenSocket, kListenBacklog);
    return true;
}

int LeaderboardHttpServer::port() const { return impl_->port; }

std::string LeaderboardHttpServer::baseAddress() const {
    const ServerOptions& o = impl_->options;
    const std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
    return std::string(o.insecureHttp ? "http://" : "https://") + host + ":" + std::to_string(impl_->port) +
           o.prefix;
}

bool LeaderboardHttpServer::run() {
    if (!impl_->server || impl_->port < 0) return false;
    Impl& impl = *impl_;
    // The library ignores a stop before it has started listening, so the
    // stop waits for that moment.
    std::thread stopper([&impl] {
        std::unique_lock lock(impl.mutex);
        impl.changed.wait(lock, [&] { return impl.stopRequested || impl.runFinished; });
        while (!impl.runFinished && !impl.server->is_running())
            impl.changed.wait_for(lock, std::chrono::milliseconds(5));
        if (impl.runFinished) return;
        impl.server->stop();
        // The requests in flight get a grace period; a client that still
        // holds its connection after it (one trickling its request) is cut
        // off, so it cannot keep the server from stopping.
        if (impl.changed.wait_for(lock, kStopGrace, [&] { return impl.runFinished; })) return;
        const int cut = cutConnections(impl.port);
        logWarning("cut off " + std::to_string(cut) + " connection(s) still open " +
                   std::to_string(kStopGrace.count()) + " s after the stop");
    });
    impl.server->listen_after_bind();
    bool requested = false;
    {
        std::lock_guard lock(impl.mutex);
        impl.runFinished = true;
        requested = impl.stopRequested;
    }
    impl.changed.notify_all();
    stopper.join();
    return requested;
}

void LeaderboardHttpServer::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopRequested = true;
    }
    impl_->changed.notify_all();
}

}  // namespace ot::server
