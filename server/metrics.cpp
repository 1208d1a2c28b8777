/*
 * Counts requests, durations and store errors in memory and renders them as Prometheus text for a
 * small HTTP listener. Requests add to atomics without a lock, and a scrape loads these one by
 * one, so its figures may come from slightly different moments. The row counts work the other way:
 * the scrape itself asks the store, at most once per interval, and the last good answer is kept
 * under a mutex. The listener goes through bind, start and stop in that order, and its thread must
 * be gone before the store it reads is closed.
 */
#include "metrics.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include "server_log.h"

namespace ot::server {

namespace {

// Upper bounds in microseconds, ascending because lower_bound searches them. Entry i must be the
// same bound as kBucketBounds[i], in seconds there: 2500 and "0.0025".
constexpr std::int64_t kBucketMicros[] = {500,    1000,   2500,    5000,    10000,   25000,  50000,
                                          100000, 250000, 500000, 1000000, 2500000, 5000000};
constexpr const char* kBucketBounds[] = {"0.0005", "0.001", "0.0025", "0.005", "0.01", "0.025", "0.05",
                                         "0.1",    "0.25",  "0.5",    "1",     "2.5",  "5"};
constexpr const char* kName = "overtake_leaderboard_";

// A label's value with \, " and line breaks escaped.
std::string labelValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // A location's name is free text: unescaped, a quote in it would end the label early and
        // break the output. a"b becomes a\"b.
        if (c == '\\' || c == '"') out += '\\';
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out;
}

std::string seconds(std::uint64_t micros) {
    char buffer[32];
    // to_chars writes a decimal point whatever the locale, and the shortest exact form: 1500000
    // gives "1.5". 32 characters hold any double in that form.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(micros) / 1e6);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Builds the text family by family. sample() takes its name from the latest family() call, so that
// call comes first; both return the object for chaining.
class Exposition {
public:
    // Starts the family `name` (after the common prefix).
    Exposition& family(const std::string& name, const char* type, const char* help) {
        name_ = kName + name;
        text_ += "# HELP " + name_ + " " + help + "\n# TYPE " + name_ + " " + type + "\n";
        return *this;
    }
    // One sample of the family; `suffix` for a histogram's parts, `labels`
    // as name="value" pairs already escaped.
    Exposition& sample(const std::string& labels, const std::string& value, const char* suffix = "") {
        text_ += name_ + suffix + (labels.empty() ? "" : "{" + labels + "}") + " " + value + "\n";
        return *this;
    }
    // Callable only on an rvalue, as it moves the text out and leaves the object spent.
    [[nodiscard]] std::string text() && { return std::move(text_); }

private:
    std::string name_;
    std::string text_;
};

}  // namespace

// limits may be null; render() then shows 0 refusals for each limit.
ServerMetrics::ServerMetrics(std::string prefix, const RequestLimits* limits)
    : prefix_(std::move(prefix)), limits_(limits) {}

void ServerMetrics::countRequest(ApiRoute route, int status, std::chrono::microseconds took) {
    // Relaxed order is enough: these are plain sums, and no other data is read on the strength of
    // them.
    constexpr auto relaxed = std::memory_order_relaxed;
    // No status outside 100...599 is ever sent.
    if (status >= kLowestStatus && status < kLowestStatus + kStatuses)
        requests_[static_cast<std::size_t>(route)][static_cast<std::size_t>(status - kLowestStatus)].fetch_add(1, relaxed);
    // A negative duration would turn into a huge number in the unsigned sum below.
    const std::int64_t micros = std::max<std::int64_t>(0, took.count());
    // Finds the first bound not below the duration, so a bound belongs to its own bucket, as "le"
    // demands: 500 goes to slot 0, 501 to slot 1, and 6000000 to slot 13, the one past the table.
    const auto bucket = static_cast<std::size_t>(
        std::lower_bound(std::begin(kBucketMicros), std::end(kBucketMicros), micros) - std::begin(kBucketMicros));
    durations_[bucket].fetch_add(1, relaxed);
    durationMicros_.fetch_add(static_cast<std::uint64_t>(micros), relaxed);
}

// The caller passes failures only: ok() is not tested, so a success would be counted as a failure.
void ServerMetrics::countStoreError(const StoreStatus& status) {
    (status.timedOut ? storeTimeouts_ : storeFailures_).fetch_add(1, std::memory_order_relaxed);
}

void ServerMetrics::refreshRows() {
    if (!rowsStore_) return;
    // One scrape at a time queries the store; another arriving meanwhile leaves at once and shows
    // the rows already held instead of waiting.
    std::unique_lock refreshing(refreshing_, std::try_to_lock);
    if (!refreshing.owns_lock()) return;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(rowsMutex_);
        // The time is noted before the query and for failed tries too, so a database that is down
        // is not asked again on every scrape. rowsTried_ lets the very first call through.
        if (rowsTried_ && now - rowsReadAt_ < kRowsEvery) return;
        rowsTried_ = true;
        rowsReadAt_ = now;
    }
    std::vector<LocationRows> fresh;
    // Runs without rowsMutex_, so a slow database does not block a scrape that only copies the
    // rows.
    const StoreStatus status = rowsStore_->locationRows(fresh);
    if (!status.ok())
        logWarning("metrics: cannot read the rows per location (showing the last ones read): " + status.error);
    std::lock_guard lock(rowsMutex_);
    rowsReadOk_ = status.ok();
    if (status.ok()) rows_ = std::move(fresh);
}

std::string ServerMetrics::render() {
    refreshRows();
    const auto load = [](const std::atomic<std::uint64_t>& n) { return n.load(std::memory_order_relaxed); };
    Exposition out;

    out.family("requests_total", "counter", "Requests answered or refused, by route and HTTP status.");
    for (std::size_t r = 0; r < kApiRoutes; ++r) {
        const std::string route = "route=\"" + labelValue(routePattern(static_cast<ApiRoute>(r), prefix_)) + "\"";
        // Only statuses that have occurred get a line; slot s stands for status kLowestStatus + s.
        for (std::size_t s = 0; s < static_cast<std::size_t>(kStatuses); ++s)
            if (const std::uint64_t n = load(requests_[r][s]))
                out.sample(route + ",status=\"" + std::to_string(kLowestStatus + static_cast<int>(s)) + "\"",
                           std::to_string(n));
    }

    out.family("request_duration_seconds", "histogram",
               "Time from a request's first byte to its answer, in seconds.");
    // countRequest() adds to a single bucket, while the format wants running totals: 3 and 2 in
    // the first two slots are written as 3 and 5.
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        cumulative += load(durations_[b]);
        out.sample(std::string("le=\"") + kBucketBounds[b] + "\"", std::to_string(cumulative), "_bucket");
    }
    // The last slot holds what exceeded the largest bound. _count reuses this total, so it equals
    // the +Inf bucket even while requests are being counted.
    cumulative += load(durations_[kBuckets]);
    out.sample("le=\"+Inf\"", std::to_string(cumulative), "_bucket")
        .sample("", seconds(load(durationMicros_)), "_sum")
        .sample("", std::to_string(cumulative), "_count");

    out.family("open_connections", "gauge", "Connections open on the main listener.")
        .sample("", std::to_string(openConnections_.load(std::memory_order_relaxed)));

    out.family("limited_requests_total", "counter", "Requests refused (429) by a request limit, by limit.");
    // Listed by hand: a new LimitKind shows up only once it is added here.
    const std::pair<const char*, LimitKind> limits[] = {{"post", LimitKind::PostPerAddress},
                                                        {"rename", LimitKind::RenamePerPlayer},
                                                        {"query", LimitKind::QueryPerAddress}};
    for (const auto& [name, kind] : limits)
        out.sample(std::string("limit=\"") + name + "\"", std::to_string(limits_ ? limits_->refused(kind) : 0));

    out.family("store_errors_total", "counter",
               "Store calls that failed, by kind: timeout (the deadline passed) or failure.")
        .sample("kind=\"timeout\"", std::to_string(load(storeTimeouts_)))
        .sample("kind=\"failure\"", std::to_string(load(storeFailures_)));

    std::vector<LocationRows> rows;
    bool readOk = true;
    {
        std::lock_guard lock(rowsMutex_);
        // Copied so that the text is built without holding the lock.
        rows = rows_;
        readOk = rowsReadOk_;
    }
    out.family("rows", "gauge", "Rows per location, read at most every 5 s.");
    for (const LocationRows& r : rows)
        out.sample("location=\"" + labelValue(r.levelName) + "\"", std::to_string(r.rows));
    out.family("rows_read_ok", "gauge", "1 when the last read of the rows per location succeeded, else 0.")
        .sample("", readOk ? "1" : "0");
    return std::move(out).text();
}

struct MetricsListener::Impl {
    explicit Impl(ServerMetrics& m) : metrics(m) {}

    ServerMetrics& metrics;
    httplib::Server server;
    std::string host;
    // -1 until bind() succeeds; start() does nothing while it is negative.
    int port = -1;
    std::thread thread;
    // Set once listening has ended, even when it failed at once, so that stop() does not wait
    // forever for a server that will never run.
    std::atomic<bool> finished{false};
};

MetricsListener::MetricsListener(ServerMetrics& metrics) : impl_(std::make_unique<Impl>(metrics)) {
    httplib::Server& s = impl_->server;
    // The library takes ownership of the pool. An open connection occupies one of its two threads,
    // hence the short timeouts below.
    s.new_task_queue = [] { return new httplib::ThreadPool(2); };
    s.set_keep_alive_timeout(1);  // a scraper comes back every few seconds at most
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_payload_max_length(4096);
    // As on the main listener: no SO_REUSEPORT, so a port in use is refused.
    s.set_socket_options([](int sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // The handler refers to the Impl on the heap, which stays at its address.
    Impl& impl = *impl_;
    s.Get("/metrics", [&impl](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(impl.metrics.render(), "text/plain; version=0.0.4; charset=utf-8");
    });
}

MetricsListener::~MetricsListener() { stop(); }

bool MetricsListener::bind(const std::string& host, int port, std::string& error) {
    Impl& impl = *impl_;
    impl.host = host;
    // Cleared so that the message below does not quote an error left by an earlier call.
    errno = 0;
    if (port == 0) {
        // Returns the port the system picked, or -1 on failure, which the test below catches.
        impl.port = impl.server.bind_to_any_port(host);
    } else if (impl.server.bind_to_port(host, port)) {
        impl.port = port;
    }
    if (impl.port >= 0) return true;
    error = "cannot listen on " + host + ":" + std::to_string(port) + " for the metrics" +
            (errno ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
}

std::string MetricsListener::address() const {
    const std::string& host = impl_->host;
    return "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(impl_->port) + "/metrics";
}

void MetricsListener::start() {
    Impl& impl = *impl_;
    if (impl.port < 0 || impl.thread.joinable()) return;
    impl.thread = std::thread([&impl] {
        // Blocks until stop(); false means that serving failed.
        if (!impl.server.listen_after_bind()) logError("the metrics listener stopped serving unexpectedly");
        impl.finished = true;
    });
}

void MetricsListener::stop() {
    Impl& impl = *impl_;
    // Makes a second call harmless: main stops the listener, and the destructor does so again.
    if (!impl.thread.joinable()) return;
    // The library ignores a stop before it has started listening.
    while (!impl.finished && !impl.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl.server.stop();
    impl.thread.join();
}

}  // namespace ot::server
