/*
 * Sends requests from an engine's HTTP client to local HTTPS servers and checks how the promises
 * settle: with the response below status 400, otherwise with an error. Most tests go through
 * fetch, which watches the promise and runs engine frames until it settles, because results are
 * delivered only inside a frame. The servers and their certificates are built once and shared,
 * while the fixture gives each of its tests a new engine and data directory. The certificates must
 * exist before that engine, whose options name the CA file to trust.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/settled.h"
#include "support/test_https_server.h"
#include "support/test_tls.h"

namespace ot {
namespace {

using namespace std::chrono_literals;
using test::Settled;

constexpr std::size_t kFiveMegabytes = 5 * 1024 * 1024;

// One CA the client trusts, one it does not, and a server per certificate.
struct Servers {
    std::filesystem::path dir;
    std::unique_ptr<test::TestCa> ca;
    std::unique_ptr<test::TestCa> stranger;
    std::unique_ptr<test::TestHttpsServer> good, wrongHost, expired, unknownCa;

    Servers() {
        dir =
            std::filesystem::temp_directory_path() / "overtake-tests" / ("net-" + std::to_string(::getpid()));
        ca = std::make_unique<test::TestCa>(dir, "game");
        stranger = std::make_unique<test::TestCa>(dir, "stranger");
        good = std::make_unique<test::TestHttpsServer>(ca->issue("server"));
        // Each bad certificate is wrong in one way, so a failure points to one check. This one
        // comes from the trusted CA but has no IP address and a foreign name; the next ran out a
        // day ago; the last is signed by the stranger.
        wrongHost = std::make_unique<test::TestHttpsServer>(
            ca->issue("wrong-host", {.ipAddresses = {}, .dnsNames = {"leaderboard.invalid"}}));
        expired = std::make_unique<test::TestHttpsServer>(
            ca->issue("expired", {.validFromDays = -30, .validUntilDays = -1}));
        unknownCa = std::make_unique<test::TestHttpsServer>(stranger->issue("unknown"));
        routes(*good);
        for (auto* s : {wrongHost.get(), expired.get(), unknownCa.get()}) {
            s->http().Get("/", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("ok", "text/plain");
            });
            s->start();
        }
        good->start();
    }
    ~Servers() {
        good.reset();
        wrongHost.reset();
        expired.reset();
        unknownCa.reset();
        std::filesystem::remove_all(dir);
    }

    static void routes(test::TestHttpsServer& server) {
        auto& http = server.http();
        http.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // Sent with each status, so a client that followed the 302 would end at /status/200
            // and the test would see 200.
            res.set_header("Location", "/status/200");
            res.set_content("status " + std::string(req.matches[1]), "text/plain");
        });
        // Writes back method, target, two headers and body, one per line. The target is the path
        // as it came over the wire, before decoding, so %2F can be told from a slash.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + "\n" + req.target + "\n" + req.get_header_value("Content-Type") +
                                "\n" + req.get_header_value("X-Test") + "\n" + req.body,
                            "text/plain");
        };
        http.Get("/echo/.*", echo);
        http.Post("/echo/.*", echo);
        http.Get("/size/exact", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(HttpClientOptions{}.maxResponseBytes, 'x'), "text/plain");
        });
        http.Get("/size/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kFiveMegabytes, 'x'), "text/plain");
        });
        http.Get("/size/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            // A chunked answer has no Content-Length, so the client learns the size only by
            // counting what arrives. offset is what was sent so far; chunks of 64 KiB reach five
            // megabytes after 80 writes, unless the client hangs up first.
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= kFiveMegabytes) {
                    sink.done();
                    return true;
                }
                const std::string chunk(64 * 1024, 'x');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // A byte every 200 ms, for longer than any limit the tests set.
        http.Get("/drip", [&server](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [&server](size_t offset, httplib::DataSink& sink) {
                // At 200 ms a byte, 150 pauses last about 30 seconds. Returning false breaks the
                // answer off, and the look at stopping() lets the server shut down without waiting
                // for the rest.
                if (offset > 150 || server.stopping()) return false;
                if (offset > 0) std::this_thread::sleep_for(200ms);
                return sink.write(" ", 1);
            });
        });
        http.Get("/silent", [&server](const httplib::Request&, httplib::Response& res) {
            server.holdUntilStopped();
            res.status = 204;
        });
        // Promises 1000 bytes, sends 10 and hangs up.
        http.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("0123456789", 10);
                return false;
            });
        });
    }
};

// Built on the first call and kept until the program ends, so certificates and servers are made
// once, and not at all for a run that needs none.
Servers& servers() {
    static Servers s;
    return s;
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataDir_ = std::filesystem::temp_directory_path() / "overtake-tests" /
                   ("http-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dataDir_);
        engine_ = std::make_unique<Engine>(options(dataDir_, servers().ca->caFile()));
    }
    void TearDown() override {
        engine_.reset();
        std::filesystem::remove_all(dataDir_);
    }

    static EngineOptions options(const std::filesystem::path& dataDir, const std::filesystem::path& caFile) {
        EngineOptions o;
        o.dataDir = dataDir;
        o.language = "English";
        o.echoLog = false;
        o.httpCaFile = caFile;
        return o;
    }

    static HttpRequest get(const std::string& url, std::chrono::milliseconds timeout = 0ms) {
        HttpRequest r;
        r.url = url;
        r.timeout = timeout;
        return r;
    }

    // Sends `request` and runs frames until it settles.
    Settled<HttpResponse> fetch(HttpRequest request) {
        auto promise = engine_->http().send(std::move(request));
        // Watching starts before the first frame, so no settling is missed. The copy returned
        // holds the call count, with which callers can check that the promise settled exactly
        // once.
        const auto out = test::watch(promise);
        test::runFramesUntil(*engine_, [&] { return out->calls() > 0; });
        return *out;
    }

    std::filesystem::path dataDir_;
    std::unique_ptr<Engine> engine_;
};

TEST(HttpClientEscape, EscapesEachDataPartAsOnePathSegment) {
    // Letters, digits and -._~ stay, and other bytes become %XX in capitals, so UTF-8 is escaped
    // byte by byte: C3 A4 gives %C3%A4. One or two dots alone are escaped too, since as a path
    // segment they would mean this or the parent directory; three dots have no such meaning.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Desert", "Desert"},
        {"a b/c", "a%20b%2Fc"},
        {"-._~09AZaz", "-._~09AZaz"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"N\xC3\xA4me", "N%C3%A4me"},
        {"%?#&+=;", "%25%3F%23%26%2B%3D%3B"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(HttpClient::escapePathSegment(text), escaped) << text;
}

class HttpClientStatus : public HttpClientTest, public ::testing::WithParamInterface<long> {};

TEST_P(HttpClientStatus, ResolvesBelow400AndRejectsWithTheStatusFrom400) {
    const long status = GetParam();
    const auto out = fetch(get(servers().good->url("/status/" + std::to_string(status))));
    ASSERT_EQ(out.calls(), 1);
    if (status < 400) {
        ASSERT_TRUE(out.value);
        EXPECT_EQ(out.value->status, status) << "redirects are not followed";
        if (status != 204) {
            EXPECT_EQ(out.value->body, "status " + std::to_string(status));
        }
    } else {
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->status, status);
        EXPECT_NE(out.error->message.find(std::to_string(status)), std::string::npos) << out.error->message;
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, HttpClientStatus, ::testing::Values(200L, 201L, 204L, 302L, 404L, 500L));

TEST_F(HttpClientTest, SendsTheMethodPathHeadersAndBodyAsGiven) {
    struct Case {
        std::string method, path, body, expected;
    };
    // The last case must arrive with its dots untouched: a client that tidied the path would send
    // something shorter, such as /echo/x. With an empty body the expected text ends in the newline
    // that comes before the body.
    const std::vector<Case> cases = {
        {"GET", "/echo/Desert/5/P", "", "GET\n/echo/Desert/5/P\napplication/json\nyes\n"},
        {"POST", "/echo/P/a%20b%2Fc", "{}", "POST\n/echo/P/a%20b%2Fc\napplication/json\nyes\n{}"},
        {"POST", "/echo/%2E%2E/./../x", "", "POST\n/echo/%2E%2E/./../x\napplication/json\nyes\n"},
    };
    for (const auto& c : cases) {
        HttpRequest r = get(servers().good->url(c.path));
        r.method = c.method;
        r.body = c.body;
        r.headers = {{"Content-Type", "application/json"}, {"X-Test", "yes"}};
        const auto out = fetch(r);
        ASSERT_TRUE(out.value) << c.path << ": " << (out.error ? out.error->message : "");
        EXPECT_EQ(out.value->body, c.expected);
    }
}

TEST_F(HttpClientTest, AcceptsAnAnswerOfExactlyTheSizeLimit) {
    const auto out = fetch(get(servers().good->url("/size/exact")));
    ASSERT_TRUE(out.value) << (out.error ? out.error->message : "");
    // The limit is inclusive: an answer of 1048576 bytes still resolves.
    EXPECT_EQ(out.value->body.size(), HttpClientOptions{}.maxResponseBytes);
}

struct FailureCase {
    const char* name;
    // A function and not a string, because the cases are created when the tests are registered;
    // the servers then start only when a test asks for its URL.
    std::function<std::string()> url;
    std::chrono::milliseconds timeout;
    const char* messagePart;  // a part of the error's message
};

class HttpClientFailure : public HttpClientTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HttpClientFailure, RejectsWithNoStatus) {
    const auto out = fetch(get(GetParam().url(), GetParam().timeout));
    ASSERT_EQ(out.calls(), 1);
    ASSERT_TRUE(out.error);
    // Status 0 tells the caller that there is no usable answer, even for the too large and
    // cut-short ones, whose server did send a status.
    EXPECT_EQ(out.error->status, 0);
    EXPECT_NE(out.error->message.find(GetParam().messagePart), std::string::npos) << out.error->message;
}

// The drip sends a byte each 200 ms, so a limit on silence alone would not end it within its 1000
// ms; the timeout has to cover the whole request. The silent server covers the case where nothing
// comes at all. The other failures do not depend on a time limit and pass 0ms.
INSTANTIATE_TEST_SUITE_P(
    Failures, HttpClientFailure,
    ::testing::Values(
        FailureCase{"Refused",
                    [] { return "https://127.0.0.1:" + std::to_string(test::refusedPort()) + "/"; }, 0ms,
                    "connect"},
        FailureCase{"UnknownCa", [] { return servers().unknownCa->url(); }, 0ms, "local issuer"},
        FailureCase{"WrongHostName", [] { return servers().wrongHost->url(); }, 0ms, "subject name"},
        FailureCase{"ExpiredCertificate", [] { return servers().expired->url(); }, 0ms, "expired"},
        FailureCase{"PlainHttp",
                    [] { return "http://127.0.0.1:" + std::to_string(servers().good->port()) + "/"; }, 0ms,
                    "protocol"},
        FailureCase{"TooLarge", [] { return servers().good->url("/size/big"); }, 0ms, "larger than 1048576"},
        FailureCase{"TooLargeChunked", [] { return servers().good->url("/size/big-chunked"); }, 0ms,
                    "larger than 1048576"},
        FailureCase{"CutShort", [] { return servers().good->url("/cut"); }, 0ms, "partial"},
        FailureCase{"SlowDrip", [] { return servers().good->url("/drip"); }, 1000ms, "Timeout"},
        FailureCase{"NeverAnswers", [] { return servers().good->url("/silent"); }, 1000ms, "Timeout"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, TrustsTheTestCaOnlyThroughTheCaFile) {
    // A second engine with its own data directory and an empty CA file path. It asks the same good
    // server, so the missing CA is what makes the request fail.
    Engine plain(options(dataDir_ / "plain", {}));
    auto promise = plain.http().send(get(servers().good->url("/status/200")));
    const auto out = test::watch(promise);
    test::runFramesUntil(plain, [&] { return out->calls() > 0; });
    ASSERT_TRUE(out->error);
    EXPECT_NE(out->error->message.find("local issuer"), std::string::npos) << out->error->message;
}

TEST_F(HttpClientTest, AnUnreadableCaFileFailsEveryRequestNamingTheFile) {
    const auto missing = dataDir_ / "missing-ca.pem";
    Engine engine(options(dataDir_ / "other", missing));
    auto promise = engine.http().send(get(servers().good->url("/status/200")));
    const auto out = test::watch(promise);
    // The promise must still be pending when send returns, although the bad file dooms the request
    // from the start. Callers thus see the same order of events for this failure as for an answer.
    EXPECT_EQ(out->calls(), 0) << "settled only in a frame";
    test::runFramesUntil(engine, [&] { return out->calls() > 0; });
    ASSERT_TRUE(out->error);
    EXPECT_NE(out->error->message.find(missing.string()), std::string::npos) << out->error->message;
}

TEST_F(HttpClientTest, EveryPromiseSettlesOnceOnTheMainThreadInTheSettleStep) {
    test::SettleProbe probe;
    // The probe is local and the engine outlives it, so it has to be removed again at the end of
    // the test.
    engine_->addSystem(probe);
    const std::vector<HttpRequest> requests = {
        get(servers().good->url("/status/200")),
        get(servers().good->url("/status/404")),
        get(servers().good->url("/status/302")),
        get(servers().unknownCa->url()),
        get("https://127.0.0.1:" + std::to_string(test::refusedPort()) + "/"),
        get(servers().good->url("/drip"), 600ms),
        get(servers().good->url("/size/big-chunked")),
    };
    std::vector<std::shared_ptr<Settled<HttpResponse>>> outs;
    // Two rounds of the seven requests give 14 in flight together, mixing answers, rejections and
    // a timeout, so they finish in an order the test does not fix.
    for (std::size_t i = 0; i < requests.size() * 2; ++i) {
        auto promise = engine_->http().send(requests[i % requests.size()]);
        outs.push_back(test::watch(promise, &probe));
    }
    EXPECT_EQ(engine_->http().inFlight(), outs.size());
    auto allSettled = [&] {
        for (const auto& o : outs)
            if (o->calls() == 0) return false;
        return true;
    };
    ASSERT_TRUE(test::runFramesUntil(*engine_, allSettled));
    // The extra frames give a promise the chance to settle a second time, which the count of 1
    // below would catch.
    engine_->runFrames(30);
    EXPECT_EQ(engine_->http().inFlight(), 0u);
    for (std::size_t i = 0; i < outs.size(); ++i) {
        EXPECT_EQ(outs[i]->calls(), 1) << i;
        EXPECT_TRUE(outs[i]->onMainThread) << i;
        EXPECT_TRUE(outs[i]->inSettleStep) << i;
    }
    engine_->removeSystem(probe);
}

TEST_F(HttpClientTest, AnEngineEndingWithRequestsInFlightAbandonsThem) {
    std::vector<std::shared_ptr<Settled<HttpResponse>>> outs;
    std::vector<Promise<HttpResponse>> promises;
    // Each path leaves its request in a different state: no answer yet, a body trickling in, a
    // large one under way, and a short one that may be complete.
    for (const char* path : {"/silent", "/drip", "/size/big-chunked", "/status/200"}) {
        promises.push_back(engine_->http().send(get(servers().good->url(path))));
        outs.push_back(test::watch(promises.back()));
    }
    // Long enough for the worker to be mid-transfer, or done with an answer
    // that no frame has settled yet.
    std::this_thread::sleep_for(100ms);
    // Ending the engine must not settle anything or wait for /silent, which answers only once its
    // server stops. The promises are held here, outside the engine, so they can still be asked
    // afterwards.
    engine_.reset();
    for (std::size_t i = 0; i < promises.size(); ++i) {
        EXPECT_EQ(outs[i]->calls(), 0) << i;
        EXPECT_TRUE(promises[i].pending()) << i;
    }
}

}  // namespace
}  // namespace ot
