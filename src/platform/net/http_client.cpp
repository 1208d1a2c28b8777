/*
 * Sends HTTPS requests on a worker thread and delivers their results on the thread that calls
 * settle(). send() registers a promise under a new id and queues a Transfer; the worker drives all
 * transfers through one curl multi handle and queues an Outcome with the same id. settle() matches
 * outcomes to promises, so nothing is resolved or rejected until it is called. Promises stay out
 * of the worker's hands, and only the two queues are exchanged, under one mutex.
 */
#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace ot {

namespace {

constexpr const char* kFallbackSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// Shared by all clients in the process: curl's global setup has to be done before any handle is
// made, and only one thread may run it.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// When the file cannot be opened, `out` is left untouched. An empty file counts as read.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return static_cast<bool>(in) || in.eof();
}

// The roots curl would trust on its own: its compiled-in bundle.
std::string systemBundlePath() {
    std::string path = kFallbackSystemBundle;
    if (CURL* probe = curl_easy_init()) {
        char* info = nullptr;
        // The string belongs to curl, so it is copied into `path` before the probe handle is
        // cleaned up.
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &info) == CURLE_OK && info && *info) path = info;
        curl_easy_cleanup(probe);
    }
    return path;
}

// One request as the worker sees it; it lives from the worker's pick-up to
// the end of the transfer.
struct Transfer {
    std::uint64_t id = 0;
    HttpRequest request;
    std::size_t maxBytes = 0;
    std::string body;
    // Lets outcomeOf tell the size cap from other write failures.
    bool tooLarge = false;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};
};

// Returning less than was offered makes curl abort the transfer. With a cap of 1000 and 900 bytes
// held, a chunk of 200 would make 1100, so it is refused and the body stays at 900.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Chunked answers carry no length, so the cap is kept here as well.
    if (t->body.size() + n > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, n);
    return n;
}

}  // namespace

struct HttpClient::Impl {
    struct Outcome {
        std::uint64_t id = 0;
        bool ok = false;
        HttpResponse response;
        NetError error;
    };

    explicit Impl(const HttpClientOptions& o) : options(o) {}
    ~Impl() { stop(); }

    HttpClientOptions options;

    // Main thread only.
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, Promise<HttpResponse>> pending;
    bool prepared = false;
    std::string setupError;    // when set, every request fails with it
    // Filled before the worker starts and not changed afterwards, so the worker reads it without
    // the lock.
    std::string trustedRoots;  // system bundle + caFile, when caFile is given

    // Shared with the worker.
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<Outcome> finished;
    std::atomic<bool> stopping{false};
    // Created before the worker and cleaned up after it has been joined. While the worker runs,
    // other threads may only call curl_multi_wakeup on it, the one multi call curl allows from
    // another thread.
    CURLM* multi = nullptr;
    std::thread worker;

    // Done on the first request, so an engine that never goes online costs
    // nothing.
    void prepare() {
        // Set before any step can fail, so a failed setup is not tried again and its error stays
        // for later requests.
        prepared = true;
        initCurlOnce();
        if (!options.caFile.empty()) {
            std::string system;
            std::string extra;
            readFile(systemBundlePath(), system);  // no system roots: the extra file alone
            // Looking for the PEM marker turns a readable file without certificates into a clear
            // setup error rather than failed connections later.
            if (!readFile(options.caFile, extra) ||
                extra.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
                setupError = "cannot read trusted certificates from " + options.caFile;
                return;
            }
            trustedRoots = system + "\n" + extra;
        }
        multi = curl_multi_init();
        if (!multi) {
            setupError = "cannot start the network client";
            return;
        }
        try {
            worker = std::thread([this] { run(); });
        } catch (const std::system_error& e) {
            // Without a worker, stop() returns early, so the multi handle has to be freed here.
            curl_multi_cleanup(multi);
            multi = nullptr;
            setupError = std::string("cannot start the network thread: ") + e.what();
        }
    }

    // The order matters: the flag goes up first, the wakeup cuts short a poll that may last a
    // second, and the handle is freed only once the worker has left it. If the worker never
    // started, there is nothing to stop.
    void stop() {
        if (!worker.joinable()) return;
        stopping = true;
        curl_multi_wakeup(multi);
        worker.join();
        curl_multi_cleanup(multi);
        multi = nullptr;
    }

    // Called by the worker for transfers and by send() for setup errors, so both reach the caller
    // through settle().
    void finish(Outcome outcome) {
        std::lock_guard lock(mutex);
        finished.push_back(std::move(outcome));
    }

    // Builds the curl handle for one transfer, which the caller must add to the multi handle and
    // later clean up. Null means curl gave no handle.
    CURL* start(Transfer& t) {
        CURL* easy = curl_easy_init();
        if (!easy) return nullptr;
        const HttpRequest& r = t.request;
        // A positive timeout on the request replaces the client's default. The chosen value limits
        // both connecting and the transfer as a whole.
        const auto timeout = r.timeout.count() > 0 ? r.timeout : options.timeout;
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error);
        // Keeps curl from using signals for timeouts, which do not mix with threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        // A redirect is handed back as the answer: a 302 is below 400, so the promise resolves
        // with it.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // Stops curl from collapsing "/./" and "/../" in the path before sending.
        curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!trustedRoots.empty()) {
            // NOCOPY makes curl keep the pointer, so trustedRoots must outlive every handle; the
            // struct holding it joins the worker before it goes.
            curl_blob blob{trustedRoots.data(), trustedRoots.size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
        // Takes effect when the server announces a length; writeBody covers the rest.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        // A lookup still running at quit is left to finish on its own
        // instead of holding up the exit.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Overtake");

        const bool hasBody = r.method == "POST" || !r.body.empty();
        if (hasBody) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // The explicit size lets a body contain zero bytes. The body itself is not copied by
            // curl, so it must stay in the Transfer until the handle is gone.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.c_str());
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        // Replaces only the method name; a PUT with a body still uses the POST setup above, and a
        // DELETE without one the GET setup.
        if (r.method != "GET" && r.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());

        for (const auto& [name, value] : r.headers) {
            // curl reads "Name:" as a request to drop the header, and "Name;" as a header with an
            // empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            t.headers = curl_slist_append(t.headers, line.c_str());
        }
        // Small bodies go at once rather than after a "100 Continue" wait.
        t.headers = curl_slist_append(t.headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
        return easy;
    }

    // The cap is tested first, because a transfer stopped by writeBody also carries a general
    // write error code. Failures without a usable answer report status 0; a 404 is reported as an
    // error with status 404.
    Outcome outcomeOf(const Transfer& t, CURL* easy, CURLcode code) {
        Outcome o;
        o.id = t.id;
        if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            o.error = {"the answer is larger than " + std::to_string(t.maxBytes) + " bytes", 0};
            return o;
        }
        if (code != CURLE_OK) {
            std::string message = curl_easy_strerror(code);
            if (t.error[0]) message += std::string(": ") + t.error;
            o.error = {std::move(message), 0};
            return o;
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400) {
            o.error = {"the server answered with status " + std::to_string(status), status};
            return o;
        }
        o.ok = true;
        o.response = {status, t.body};
        return o;
    }

    // The handle leaves the multi before it is destroyed, and the header list goes last because
    // the handle refers to it.
    void release(CURL* easy, Transfer& t) {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(t.headers);
        t.headers = nullptr;
    }

    void run() {
        // Held by pointer because curl keeps the address of each Transfer and its error buffer;
        // they must not move when the map grows.
        std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
        while (!stopping) {
            std::vector<std::unique_ptr<Transfer>> picked;
            {
                std::lock_guard lock(mutex);
                // Swapping keeps the lock short, so send() does not wait while requests are being
                // started.
                picked.swap(incoming);
            }
            for (auto& t : picked) {
                CURL* easy = start(*t);
                if (!easy || curl_multi_add_handle(multi, easy) != CURLM_OK) {
                    if (easy) curl_easy_cleanup(easy);
                    curl_slist_free_all(t->headers);
                    finish({t->id, false, {}, {"cannot start the request", 0}});
                    continue;
                }
                active.emplace(easy, std::move(t));
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                // The handle and result are copied out first, since removing the handle in
                // release() invalidates the message.
                CURL* easy = msg->easy_handle;
                const CURLcode code = msg->data.result;
                auto it = active.find(easy);
                if (it == active.end()) continue;
                // The status is read from the live handle and the body copied out, so this has to
                // come before release().
                Outcome outcome = outcomeOf(*it->second, easy, code);
                release(easy, *it->second);
                active.erase(it);
                finish(std::move(outcome));
            }
            // Sleeps until there is network activity, a wakeup or a second has passed. curl
            // remembers a wakeup sent before the poll begins, so a request queued since the swap
            // above is still picked up at once.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Transfers cut off by stopping are freed without queuing an outcome.
        for (auto& [easy, t] : active) release(easy, *t);
    }
};

HttpClient::HttpClient(HttpClientOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>(options_)) {}

HttpClient::~HttpClient() = default;

Promise<HttpResponse> HttpClient::send(HttpRequest request) {
    Impl& m = *impl_;
    if (!m.prepared) m.prepare();
    Promise<HttpResponse> promise;
    const std::uint64_t id = m.nextId++;
    m.pending.emplace(id, promise);
    if (!m.setupError.empty()) {
        // Goes through the queue instead of rejecting here, so the caller has the promise in hand
        // before it fails.
        m.finish({id, false, {}, {m.setupError, 0}});
        return promise;
    }
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->request = std::move(request);
    t->maxBytes = m.options.maxResponseBytes;
    {
        std::lock_guard lock(m.mutex);
        m.incoming.push_back(std::move(t));
    }
    curl_multi_wakeup(m.multi);
    return promise;
}

// Counts requests until settle() delivers them, including those the worker has already finished.
std::size_t HttpClient::inFlight() const { return impl_->pending.size(); }

// The queue is emptied under the lock, but promises are settled outside it. Each one is taken out
// of `pending` first, so code that runs on settling can call send() without disturbing this entry.
void HttpClient::settle() {
    Impl& m = *impl_;
    std::vector<Impl::Outcome> done;
    {
        std::lock_guard lock(m.mutex);
        done.swap(m.finished);
    }
    for (auto& o : done) {
        auto it = m.pending.find(o.id);
        if (it == m.pending.end()) continue;
        Promise<HttpResponse> promise = std::move(it->second);
        m.pending.erase(it);
        if (o.ok)
            promise.resolve(std::move(o.response));
        else
            promise.reject(std::move(o.error));
    }
}

// Percent-encodes a string byte by byte so that it stays one path segment: "a/b c" becomes
// "a%2Fb%20c". Dots are kept, as in "v1.2", unless the whole text is "." or "..", which would mean
// a directory step; ".." becomes "%2E%2E".
std::string HttpClient::escapePathSegment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool dots = text == "." || text == "..";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // A plain char may be negative for bytes above 127, which would break the index into kHex;
        // byte 0xC3 gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '~' || (c == '.' && !dots);
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace ot
