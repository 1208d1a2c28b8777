#include "http_server.h"

#include <httplib.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "access_log.h"
#include "input_rules.h"
#include "metrics.h"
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

// What one request may hold: the request line and the header lines
// together (their ends included), and the header lines alone.
constexpr std::size_t kMaxHeadBytes = 16 * 1024;
constexpr std::size_t kMaxHeaderLines = 100;
// A chunk-size line longer than this is not a size.
constexpr std::size_t kMaxChunkLineBytes = 64;
// After a refusal the rest of what the client sends is read and dropped,
// for this long and up to this much, so that the answer is not lost to a
// reset.
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr std::size_t kDrainBytes = 1 << 20;

// One accepted connection, plain or TLS, on a non-blocking socket; every
// wait for the peer is bounded.
class Connection {
public:
    Connection(int sock, SSL* ssl) : sock_(sock), ssl_(ssl) {}

    // Up to `size` bytes: the count, 0 at the end of the stream, -1 on an
    // error or after `timeoutMs` without a byte.
    ssize_t read(char* data, std::size_t size, int timeoutMs) {
        while (true) {
            short wanted = POLLIN;
            if (ssl_) {
                const int n = SSL_read(ssl_, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
                if (n > 0) return n;
                const int why = SSL_get_error(ssl_, n);
                if (why == SSL_ERROR_ZERO_RETURN) return 0;
                if (why == SSL_ERROR_WANT_WRITE) {
                    wanted = POLLOUT;
                } else if (why != SSL_ERROR_WANT_READ) {
                    return why == SSL_ERROR_SYSCALL && n == 0 ? 0 : -1;
                }
            } else {
                const ssize_t n = ::recv(sock_, data, size, 0);
                if (n >= 0) return n;
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            }
            if (!wait(wanted, timeoutMs)) return -1;
        }
    }

    bool write(const char* data, std::size_t size) {
        while (size > 0) {
            short wanted = POLLOUT;
            ssize_t n = 0;
            if (ssl_) {
                const int w = SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
                n = w;
                if (w <= 0) {
                    const int why = SSL_get_error(ssl_, w);
                    if (why == SSL_ERROR_WANT_READ) wanted = POLLIN;
                    else if (why != SSL_ERROR_WANT_WRITE) return false;
                    n = 0;
                }
            } else {
                n = ::send(sock_, data, size, MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
                    n = 0;
                }
            }
            if (n > 0) {
                data += n;
                size -= static_cast<std::size_t>(n);
                sent_ += static_cast<std::uint64_t>(n);
            } else if (!wait(wanted, static_cast<int>(kIoTimeoutSeconds * 1000))) {
                return false;
            }
        }
        return true;
    }

    // Bytes written so far.
    [[nodiscard]] std::uint64_t sent() const { return sent_; }

    // Whether a byte arrives (or the stream ends) within `timeoutMs`.
    bool readable(int timeoutMs) {
        if (ssl_ && SSL_pending(ssl_) > 0) return true;
        return wait(POLLIN, timeoutMs);
    }

    // Ends the sending side, then reads and drops what still comes for a
    // moment, so that the client reads the last answer before the close.
    void finish() {
        if (ssl_) SSL_shutdown(ssl_);
        ::shutdown(sock_, SHUT_WR);
        const auto end = std::chrono::steady_clock::now() + kDrainTime;
        char sink[4096];
        std::size_t drained = 0;
        while (drained < kDrainBytes && std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            const ssize_t n = ssl_ ? read(sink, sizeof sink, static_cast<int>(left.count()) + 1)
                                   : ::recv(sock_, sink, sizeof sink, 0);
            if (n == 0) break;
            if (n > 0) drained += static_cast<std::size_t>(n);
            if (n < 0 && (ssl_ || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))) break;
            if (n < 0 && !wait(POLLIN, static_cast<int>(left.count()) + 1)) break;
        }
    }

    [[nodiscard]] int socket() const { return sock_; }

    // The peer's address, and this end's: looked up once for the connection.
    void remoteAddress(std::string& ip, int& port) { known(remote_, ::getpeername, ip, port); }
    void localAddress(std::string& ip, int& port) { known(local_, ::getsockname, ip, port); }

private:
    struct Address {
        bool known = false;
        std::string ip;
        int port = 0;
    };

    void known(Address& address, int (*of)(int, sockaddr*, socklen_t*), std::string& ip, int& port) {
        if (!address.known) {
            address.known = true;
            sockaddr_storage a{};
            socklen_t size = sizeof a;
            char host[NI_MAXHOST];
            char service[NI_MAXSERV];
            if (of(sock_, reinterpret_cast<sockaddr*>(&a), &size) == 0 &&
                ::getnameinfo(reinterpret_cast<sockaddr*>(&a), size, host, sizeof host, service, sizeof service,
                              NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
                address.ip = host;
                address.port = std::atoi(service);
            }
        }
        ip = address.ip;
        port = address.port;
    }

    bool wait(short events, int timeoutMs) {
        pollfd p{sock_, events, 0};
        while (true) {
            const int r = ::poll(&p, 1, timeoutMs);
            if (r < 0 && errno == EINTR) continue;
            return r > 0;
        }
    }

    int sock_;
    std::uint64_t sent_ = 0;
    SSL* ssl_;
    Address remote_;
    Address local_;
};

// What the library reads one request from: the request as this layer
// checked and rewrote it. Its answer (head and body) is gathered and goes
// to the connection in one write by send().
class CheckedRequestStream final : public httplib::Stream {
public:
    CheckedRequestStream(Connection& connection, std::string request)
        : connection_(connection), request_(std::move(request)) {}

    bool is_readable() const override { return offset_ < request_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const std::size_t n = std::min(size, request_.size() - offset_);
        std::memcpy(ptr, request_.data() + offset_, n);
        offset_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        answer_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { connection_.remoteAddress(ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { connection_.localAddress(ip, port); }
    socket_t socket() const override { return connection_.socket(); }

    // Writes the answer gathered so far; false when the connection failed.
    bool send() {
        const bool sent = connection_.write(answer_.data(), answer_.size());
        answer_.clear();
        return sent;
    }

private:
    Connection& connection_;
    std::string request_;
    std::size_t offset_ = 0;
    std::string answer_;
};

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool allDigits(std::string_view s) {
    return !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One request read off a connection, or why it was refused.
struct ReadRequest {
    enum class Outcome { Request, Refused, Gone } outcome = Outcome::Gone;
    std::string text;  // the request to hand on, with its framing made plain
    std::string method;  // once the request line is read
    std::string target;
    int status = 0;    // when refused
    std::string reason;

    static ReadRequest refuse(int status, std::string reason) {
        ReadRequest r;
        r.outcome = Outcome::Refused;
        r.status = status;
        r.reason = std::move(reason);
        return r;
    }
};

// Reads one request from `connection`, starting with what `pending` holds
// (bytes of it read with the one before); leaves in `pending` the bytes
// that follow it. Holds no more than the head and body limits of one
// request at any time: a longer head is answered 431, a longer body 413
// (400 when the declared length already says so), and a request whose
// length could be read in two ways 400.
class RequestReader {
public:
    RequestReader(Connection& connection, std::string& pending) : connection_(connection), pending_(pending) {}

    ReadRequest read() {
        ReadRequest request = readRequest();
        if (method_.empty() && request.outcome == ReadRequest::Outcome::Refused) {
            // Refused within the head: its first line may still say what it was.
            const std::string_view first = std::string_view(pending_).substr(0, pending_.find("\r\n"));
            const std::size_t space = first.find(' ');
            const std::size_t lastSpace = first.rfind(' ');
            if (first.size() < pending_.size() && space != std::string_view::npos && lastSpace > space) {
                method_ = std::string(first.substr(0, space));
                target_ = std::string(first.substr(space + 1, lastSpace - space - 1));
            }
        }
        request.method = std::move(method_);
        request.target = std::move(target_);
        return request;
    }

private:
    ReadRequest readRequest() {
        // The head.
        std::size_t end = std::string::npos;
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
            if (pending_.size() >= kMaxHeadBytes) return ReadRequest::refuse(431, "request head is too large");
            if (!fill(kMaxHeadBytes - pending_.size())) return gone();
        }
        if (end + 4 > kMaxHeadBytes) return ReadRequest::refuse(431, "request head is too large");
        const std::string head = pending_.substr(0, end + 2);
        pending_.erase(0, end + 4);

        std::vector<std::string_view> lines;
        for (std::size_t at = 0; at < head.size();) {
            const std::size_t eol = head.find("\r\n", at);
            lines.emplace_back(head.data() + at, eol - at);
            at = eol + 2;
        }
        if (lines.size() - 1 > kMaxHeaderLines) return ReadRequest::refuse(431, "too many header lines");
        for (std::size_t i = 0; i < head.size(); ++i)
            if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) return ReadRequest::refuse(400, "bad request");
        // "METHOD TARGET HTTP/1.x"; anything else ends the connection.
        const std::string_view requestLine = lines[0];
        const std::size_t space = requestLine.find(' ');
        const std::size_t lastSpace = requestLine.rfind(' ');
        const std::string_view method = requestLine.substr(0, space);
        const std::string_view version =
            lastSpace == std::string_view::npos ? std::string_view() : requestLine.substr(lastSpace + 1);
        if (method.empty() || space == lastSpace || lastSpace == space + 1 ||
            requestLine.find(' ', space + 1) != lastSpace || (version != "HTTP/1.1" && version != "HTTP/1.0"))
            return ReadRequest::refuse(400, "bad request line");
        method_ = std::string(method);
        target_ = std::string(requestLine.substr(space + 1, lastSpace - space - 1));

        std::string out(requestLine);
        out += "\r\n";
        std::optional<std::string_view> length;
        bool chunked = false;
        bool continueExpected = false;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            const std::size_t colon = line.find(':');
            if (line.empty() || line.front() == ' ' || line.front() == '\t' || colon == std::string_view::npos ||
                colon == 0 || line[colon - 1] == ' ' || line[colon - 1] == '\t')
                return ReadRequest::refuse(400, "bad request");
            const std::string_view name = line.substr(0, colon);
            const std::string_view value = trimmed(line.substr(colon + 1));
            if (equalsNoCase(name, "Content-Length")) {
                // "5, 5" and repeated lines of one value are one length.
                for (std::size_t at = 0; at <= value.size();) {
                    const std::size_t comma = std::min(value.find(',', at), value.size());
                    const std::string_view one = trimmed(value.substr(at, comma - at));
                    if (!allDigits(one) || (length && std::stoull(std::string(*length)) != std::stoull(std::string(one))))
                        return ReadRequest::refuse(400, "ambiguous Content-Length");
                    length = one;
                    at = comma + 1;
                }
                continue;
            }
            if (equalsNoCase(name, "Transfer-Encoding")) {
                if (chunked || !equalsNoCase(value, "chunked"))
                    return ReadRequest::refuse(400, "unsupported Transfer-Encoding");
                chunked = true;
                continue;
            }
            if (equalsNoCase(name, "Expect")) {
                continueExpected = equalsNoCase(value, "100-continue");
                continue;
            }
            out += line;
            out += "\r\n";
        }
        if (chunked && length) return ReadRequest::refuse(400, "both Transfer-Encoding and Content-Length");

        // The body.
        std::string body;
        const bool takesBody = method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
        if (length) {
            const unsigned long long n = std::stoull(std::string(*length));
            if (n > kMaxBodyBytes) return ReadRequest::refuse(400, "body is larger than 4096 bytes");
            if (n > 0 && continueExpected && !sendContinue()) return gone();
            if (!take(body, static_cast<std::size_t>(n))) return gone();
        } else if (chunked) {
            if (continueExpected && !sendContinue()) return gone();
            const std::optional<ReadRequest> refused = readChunked(body);
            if (refused) return *refused;
        } else if (takesBody) {
            // Without a length the body runs to the end of the stream.
            if (continueExpected && !sendContinue()) return gone();
            while (true) {
                body += pending_;
                pending_.clear();
                if (body.size() > kMaxBodyBytes) return ReadRequest::refuse(413, "body is larger than 4096 bytes");
                const ssize_t n = readSome(kMaxBodyBytes + 1 - body.size());
                if (n == 0) break;
                if (n < 0) return ReadRequest::refuse(400, "bad request");
            }
        }
        if (length || chunked || takesBody) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        out += "\r\n";
        out += body;
        ReadRequest r;
        r.outcome = ReadRequest::Outcome::Request;
        r.text = std::move(out);
        return r;
    }

    static ReadRequest gone() { return ReadRequest{}; }

    bool sendContinue() {
        static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        return connection_.write(kContinue.data(), kContinue.size());
    }

    // Reads at most `most` more bytes onto `pending_`: the count, 0 at the
    // end of the stream, -1 on an error or time-out.
    ssize_t readSome(std::size_t most) {
        char buffer[4096];
        const ssize_t n = connection_.read(buffer, std::min(most, sizeof buffer),
                                           static_cast<int>(kIoTimeoutSeconds * 1000));
        if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
        return n;
    }
    bool fill(std::size_t most) { return readSome(std::max<std::size_t>(most, 1)) > 0; }

    // Moves `n` bytes from the stream onto `into`.
    bool take(std::string& into, std::size_t n) {
        while (pending_.size() < n)
            if (!fill(n - pending_.size())) return false;
        into.append(pending_, 0, n);
        pending_.erase(0, n);
        return true;
    }

    // The line up to CRLF (dropped), at most `most` bytes long; nullopt when
    // longer or when the stream ends first.
    std::optional<std::string> line(std::size_t most, bool& tooLong) {
        std::size_t eol = std::string::npos;
        while ((eol = pending_.find("\r\n")) == std::string::npos) {
            if (pending_.size() > most + 1) {
                tooLong = true;
                return std::nullopt;
            }
            if (!fill(most + 2 - pending_.size())) return std::nullopt;
        }
        if (eol > most) {
            tooLong = true;
            return std::nullopt;
        }
        std::string text = pending_.substr(0, eol);
        pending_.erase(0, eol + 2);
        return text;
    }

    std::optional<ReadRequest> readChunked(std::string& body) {
        while (true) {
            bool tooLong = false;
            const auto sizeLine = line(kMaxChunkLineBytes, tooLong);
            if (!sizeLine) return tooLong ? ReadRequest::refuse(400, "bad chunk size") : gone();
            const std::string_view digits = trimmed(std::string_view(*sizeLine).substr(0, sizeLine->find(';')));
            std::size_t size = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
                return ReadRequest::refuse(400, "bad chunk size");
            if (size > kMaxBodyBytes - body.size()) return ReadRequest::refuse(413, "body is larger than 4096 bytes");
            if (size == 0) break;
            if (!take(body, size)) return gone();
            const auto crlf = line(0, tooLong);
            if (!crlf) return tooLong ? ReadRequest::refuse(400, "bad chunk") : gone();
        }
        // Trailer lines are read and dropped, within the head's limits.
        std::size_t trailerBytes = 0;
        for (std::size_t count = 0;; ++count) {
            bool tooLong = false;
            const auto trailer = line(kMaxHeadBytes - trailerBytes, tooLong);
            if (!trailer) return tooLong ? ReadRequest::refuse(431, "request head is too large") : gone();
            if (trailer->empty()) return std::nullopt;
            trailerBytes += trailer->size() + 2;
            if (count >= kMaxHeaderLines) return ReadRequest::refuse(431, "too many header lines");
        }
    }

    Connection& connection_;
    std::string& pending_;
    std::string method_;
    std::string target_;
};

void answerRefusal(Connection& connection, const ReadRequest& refused) {
    static const std::map<int, std::string> kLines = {{400, "Bad Request"},
                                                      {413, "Content Too Large"},
                                                      {431, "Request Header Fields Too Large"}};
    const std::string body = LeaderboardApi::error(refused.status, refused.reason).body;
    const std::string text = "HTTP/1.1 " + std::to_string(refused.status) + " " + kLines.at(refused.status) +
                             "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body;
    connection.write(text.data(), text.size());
}

constexpr std::size_t kKeepAliveMaxCount = 1000;

// The library's server with its own reading of each connection: every
// request is read here first, within the head and body limits and with one
// reading of its length, and then handed to the library whole, with its
// length in plain Content-Length. Requests sent one after another without
// waiting (pipelined) are answered in order on the same connection.
// What the library answered to the request this thread handed it last,
// for the access log and the metrics.
struct Answered {
    bool set = false;
    std::string method;
    std::string target;
    int status = 0;
};
thread_local Answered tLastAnswer;

// The peer's IP address, "-" when unknown.
std::string peerAddress(int sock) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return "-";
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return "-";
    return host;
}

template <class Base>
class CheckedServer final : public Base {
public:
    using Base::Base;

    // Where each request is logged and counted (none when null), and the
    // routes' shape.
    AccessLog* accessLog = nullptr;
    ServerMetrics* metrics = nullptr;
    const LeaderboardApi* api = nullptr;

    ~CheckedServer() override {
        if (context_) SSL_CTX_free(context_);
    }

    // New connections shake hands with `context` (this server takes the
    // reference); those open keep theirs.
    void useContext(SSL_CTX* context) {
        SSL_CTX* old = nullptr;
        {
            std::lock_guard lock(contextMutex_);
            old = context_;
            context_ = context;
        }
        if (old) SSL_CTX_free(old);
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        if (metrics) metrics->connectionOpened();
        const bool served = processAndClose(sock);
        if (metrics) metrics->connectionClosed();
        return served;
    }

    bool processAndClose(socket_t sock) {
        const int flags = ::fcntl(sock, F_GETFL, 0);
        ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
        SSL* ssl = nullptr;
        bool served = false;
        if constexpr (std::is_same_v<Base, httplib::SSLServer>) {
            {
                // SSL_new holds a reference of its own to the context.
                std::lock_guard lock(contextMutex_);
                ssl = SSL_new(context_ ? context_ : this->ssl_context());
            }
            if (ssl && SSL_set_fd(ssl, sock) == 1 && handshake(ssl, sock)) {
                Connection connection(sock, ssl);
                served = serve(connection, sock);
            }
            if (ssl) SSL_free(ssl);
        } else {
            Connection connection(sock, nullptr);
            served = serve(connection, sock);
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return served;
    }

    std::mutex contextMutex_;
    SSL_CTX* context_ = nullptr;

    static bool handshake(SSL* ssl, int sock) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kIoTimeoutSeconds);
        while (true) {
            const int r = SSL_accept(ssl);
            if (r == 1) return true;
            const int why = SSL_get_error(ssl, r);
            if (why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{sock, static_cast<short>(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0 && errno != EINTR) return false;
        }
    }

    // Between requests a connection waits up to the keep-alive time-out,
    // and no longer than the server runs.
    bool nextRequestArrives(Connection& connection) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kIoTimeoutSeconds);
        while (this->svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < end)
            if (connection.readable(50)) return true;
        return false;
    }

    bool serve(Connection& connection, int sock) {
        std::string pending;
        const std::string client = accessLog ? peerAddress(sock) : std::string();
        for (std::size_t count = 0; count < kKeepAliveMaxCount; ++count) {
            if (this->svr_sock_ == INVALID_SOCKET) return true;
            if (pending.empty() && !nextRequestArrives(connection)) return count > 0;
            const auto wallStart = std::chrono::system_clock::now();
            const auto start = std::chrono::steady_clock::now();
            const std::uint64_t sentBefore = connection.sent();
            const auto recordAnswer = [&](const std::string& method, const std::string& target, int status) {
                const auto took =
                    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
                if (metrics) metrics->countRequest(api->route(target), status, took);
                if (!accessLog) return;
                accessLog->write(AccessRecord{wallStart, client, method.empty() ? "-" : method,
                                              target.empty() ? "-" : api->logRoute(target), status,
                                              connection.sent() - sentBefore, took.count()});
            };
            ReadRequest request = RequestReader(connection, pending).read();
            if (request.outcome == ReadRequest::Outcome::Gone) return false;
            if (request.outcome == ReadRequest::Outcome::Refused) {
                logWarning("refused a request: " + request.reason);
                answerRefusal(connection, request);
                recordAnswer(request.method, request.target, request.status);
                connection.finish();
                return false;
            }
            CheckedRequestStream stream(connection, std::move(request.text));
            bool closed = false;
            const bool last = count + 1 == kKeepAliveMaxCount;
            tLastAnswer = Answered{};
            bool processed = this->process_request(stream, last, closed, nullptr);
            processed = stream.send() && processed;
            if (tLastAnswer.set) recordAnswer(tLastAnswer.method, tLastAnswer.target, tLastAnswer.status);
            if (!processed || closed || last) {
                connection.finish();
                return closed;
            }
        }
        return true;
    }
};

}  // namespace

struct LeaderboardHttpServer::Impl {
    Impl(const LeaderboardApi& a, const ServerOptions& o, AccessLog* log, ServerMetrics* m)
        : api(a), options(o), accessLog(log), metrics(m) {}

    void configure() {
        httplib::Server& s = *server;
        const auto ready = static_cast<std::size_t>(options.threads);
        const auto limit = static_cast<std::size_t>(options.maxConnections);
        s.new_task_queue = [ready, limit] { return new GrowingThreadPool(ready, limit); };
        s.set_payload_max_length(kMaxBodyBytes);
        s.set_keep_alive_max_count(kKeepAliveMaxCount);
        s.set_keep_alive_timeout(kIoTimeoutSeconds);
        s.set_read_timeout(kIoTimeoutSeconds, 0);
        s.set_write_timeout(kIoTimeoutSeconds, 0);
        s.set_tcp_nodelay(true);
        s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            tLastAnswer = Answered{true, req.method, req.target, res.status};
        });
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
    AccessLog* accessLog;
    ServerMetrics* metrics;
    std::unique_ptr<httplib::Server> server;
    int port = -1;
    int listenSocket = -1;

    std::mutex mutex;
    std::condition_variable changed;
    bool stopRequested = false;
    bool runFinished = false;
};

LeaderboardHttpServer::LeaderboardHttpServer(const LeaderboardApi& api, const ServerOptions& options,
                                             AccessLog* accessLog, ServerMetrics* metrics)
    : impl_(std::make_unique<Impl>(api, options, accessLog, metrics)) {}

LeaderboardHttpServer::~LeaderboardHttpServer() = default;

namespace {

// A TLS server for the certificate and key files, nullptr with `error`
// saying why they cannot be used.
std::unique_ptr<CheckedServer<httplib::SSLServer>> tlsServer(const ServerOptions& o, std::string& error) {
    if (!readable(o.certFile, error) || !readable(o.keyFile, error)) return nullptr;
    ERR_clear_error();
    auto tls = std::make_unique<CheckedServer<httplib::SSLServer>>(o.certFile.c_str(), o.keyFile.c_str());
    if (!tls->is_valid()) {
        const std::string why = opensslError();
        error = "cannot use the certificate " + o.certFile + " with the key " + o.keyFile +
                (why.empty() ? std::string(" (not PEM, or the key does not belong to the certificate)") : ": " + why);
        return nullptr;
    }
    return tls;
}

}  // namespace

bool LeaderboardHttpServer::reloadCertificate() {
    Impl& impl = *impl_;
    if (impl.options.insecureHttp || !impl.server) return false;
    std::string error;
    // The library's own setup of a context, taken from a server made for
    // the purpose: the live one then hands it to new connections.
    const auto fresh = tlsServer(impl.options, error);
    if (!fresh) {
        logWarning(error + "; keeping the certificate in use");
        return false;
    }
    SSL_CTX* context = fresh->ssl_context();
    SSL_CTX_up_ref(context);
    static_cast<CheckedServer<httplib::SSLServer>&>(*impl.server).useContext(context);
    logInfo("reloaded the certificate " + impl.options.certFile + " and the key " + impl.options.keyFile +
            " for new connections");
    return true;
}

bool LeaderboardHttpServer::bind(std::string& error) {
    const ServerOptions& o = impl_->options;
    if (o.insecureHttp) {
        auto plain = std::make_unique<CheckedServer<httplib::Server>>();
        plain->accessLog = impl_->accessLog;
        plain->metrics = impl_->metrics;
        plain->api = &impl_->api;
        impl_->server = std::move(plain);
    } else {
        auto tls = tlsServer(o, error);
        if (!tls) return false;
        tls->accessLog = impl_->accessLog;
        tls->metrics = impl_->metrics;
        tls->api = &impl_->api;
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
