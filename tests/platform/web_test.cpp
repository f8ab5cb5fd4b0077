#include "platform/Web.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/Runtime.h"

using pf::CurlWeb;
using pf::DownloadResult;
using pf::HttpResponse;
using pf::WebLimits;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";

// A real HTTP server on an ephemeral port of 127.0.0.1, with one path per fault.
class TestServer {
public:
    TestServer() {
        m_server.Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.set_content("hello", "text/plain"); });
        m_server.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("no such file", "text/plain");
        });
        m_server.Get("/broken", [](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content("server error", "text/plain");
        });
        m_server.Get("/html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body>Sign in to this network</body></html>", "text/html");
        });
        m_server.Get("/hang", [this](const httplib::Request&, httplib::Response& r) {
            for (int i = 0; i < 300 && !m_stopping; ++i) std::this_thread::sleep_for(10ms);
            r.set_content("late", "text/plain");
        });
        // Declares 1000 bytes, sends 100, then drops the connection.
        m_server.Get("/truncated", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(1000, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0) return false;
                sink.write(std::string(100, 'x').data(), 100);
                return false;
            });
        });
        m_server.Get("/big", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(70 * 1024, 'b'), "text/plain");
        });
        // No length announced: only the write callback can stop it.
        m_server.Get("/bigchunked", [](const httplib::Request&, httplib::Response& r) {
            r.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset >= 200 * 1024) {
                    sink.done();
                    return true;
                }
                const std::string chunk(8 * 1024, 'c');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        m_server.Get("/loop", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/loop"); });
        m_server.Get("/hop2", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/hop1"); });
        m_server.Get("/hop1", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/ok"); });
        m_server.Get("/tofile", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("file:///etc/passwd");
        });
        m_server.Get(R"(/pictures/.*)", [](const httplib::Request& q, httplib::Response& r) {
            if (q.path.find("big") != std::string::npos)
                r.set_content(std::string(kPng, 16) + std::string(3 * 1024 * 1024, 'p'), "image/png");
            else if (q.path.find("text") != std::string::npos)
                r.set_content("<html>not a picture</html>", "text/html");
            else
                r.set_content(std::string(kPng, 16) + std::string(500, 'p'), "image/png");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~TestServer() {
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    httplib::Server m_server;
    std::atomic<bool> m_stopping{false};
    int m_port = 0;
    std::thread m_thread;
};

WebLimits shortLimits() {
    WebLimits l;
    l.connectTimeoutMs = 1000;
    l.totalTimeoutMs = 1000;
    l.lowSpeedTimeMs = 1000;
    return l;
}

class WebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new TestServer(); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        m_tmp = fs::temp_directory_path() / ("gd-web-" + std::to_string(::getpid()));
        fs::remove_all(m_tmp);
        m_web = std::make_unique<CurlWeb>(m_tmp.string(), shortLimits());
        m_web->attach(m_rt);
    }
    void TearDown() override {
        m_web.reset();
        fs::remove_all(m_tmp);
    }
    // Steps frames of the event thread until `done` holds or real time runs out; returns frames.
    template <class Pred>
    int pump(Pred done, std::chrono::milliseconds limit = 3000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int frames = 0;
        while (!done() && std::chrono::steady_clock::now() < end) {
            m_rt.step(16);
            ++frames;
            std::this_thread::sleep_for(2ms);
        }
        return frames;
    }
    std::string url(const std::string& p) const { return s_server->url(p); }

    static TestServer* s_server;
    pf::Runtime m_rt;
    fs::path m_tmp;
    std::unique_ptr<CurlWeb> m_web;
};
TestServer* WebTest::s_server = nullptr;

}  // namespace

TEST_F(WebTest, EveryFaultEndsInOneAnswer) {
    const struct {
        const char* path;
        int status;             // expected status; 0 = no complete answer
        const char* body;       // expected body when answered
        const char* errorPart;  // part of the error text when failed
    } cases[] = {
        {"/ok", 200, "hello", nullptr},
        {"/missing", 404, "no such file", nullptr},
        {"/broken", 500, "server error", nullptr},
        {"/html", 200, "<html><body>Sign in to this network</body></html>", nullptr},
        {"/hop2", 200, "hello", nullptr},
        {"/truncated", 0, nullptr, "partial"},
        {"/big", 0, nullptr, "larger than"},
        {"/bigchunked", 0, nullptr, "larger than"},
        {"/loop", 0, nullptr, "redirect"},
        {"/tofile", 0, nullptr, "rotocol"},
    };
    for (const auto& c : cases) {
        int calls = 0;
        HttpResponse got;
        m_web->get(url(c.path), [&](const HttpResponse& r) {
            ++calls;
            got = r;
        });
        pump([&] { return calls > 0; });
        pump([] { return false; }, 30ms);  // a second answer would show up here
        EXPECT_EQ(calls, 1) << c.path;
        EXPECT_EQ(got.status, c.status) << c.path << ": " << got.error;
        if (c.body) {
            EXPECT_TRUE(got.ok()) << c.path;
            EXPECT_EQ(got.body, c.body) << c.path;
        } else {
            EXPECT_FALSE(got.ok()) << c.path;
            EXPECT_TRUE(got.body.empty()) << c.path;
            EXPECT_NE(got.error.find(c.errorPart), std::string::npos) << c.path << ": " << got.error;
        }
    }
    EXPECT_EQ(m_web->pending(), 0u);
}

TEST_F(WebTest, AHangingServerTimesOutWhileFramesGoOn) {
    std::optional<HttpResponse> got;
    const auto start = std::chrono::steady_clock::now();
    m_web->get(url("/hang"), [&](const HttpResponse& r) { got = r; });
    const int frames = pump([&] { return got.has_value(); });
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->ok());
    EXPECT_NE(got->error.find("imeout"), std::string::npos) << got->error;
    EXPECT_LT(took, 2500ms);  // the 1 s limit, not the server's 3 s
    // The event thread kept stepping all along: a blocking wait would leave a handful of frames.
    EXPECT_GT(frames, 50);
}

TEST_F(WebTest, ACancelledRequestNeverAnswers) {
    int calls = 0;
    const pf::RequestId id = m_web->get(url("/hang"), [&](const HttpResponse&) { ++calls; });
    pump([] { return false; }, 100ms);
    m_web->cancel(id);
    m_web->cancel(id);
    m_web->cancel(9999);
    EXPECT_EQ(m_web->pending(), 0u);
    pump([] { return false; }, 200ms);
    EXPECT_EQ(calls, 0);
}

TEST_F(WebTest, RefusedUrlsFailWithoutANetworkRequest) {
    for (const char* u : {"file:///etc/passwd", "ftp://127.0.0.1/x", "http://127.0.0.1/a b", "gopher://x", ""}) {
        std::optional<HttpResponse> got;
        m_web->get(u, [&](const HttpResponse& r) { got = r; });
        EXPECT_FALSE(got.has_value()) << "answered inside the call: " << u;
        m_rt.step(16);
        ASSERT_TRUE(got.has_value()) << u;
        EXPECT_FALSE(got->ok()) << u;
        EXPECT_EQ(got->status, 0) << u;
    }
}

TEST_F(WebTest, PicturesLandInTheTemporaryFolderUnderAGeneratedName) {
    std::optional<DownloadResult> got;
    m_web->download(url("/pictures/..%2F..%2Fevil.png"), "promoimage1700000000", [&](const DownloadResult& r) { got = r; });
    pump([&] { return got.has_value(); });
    ASSERT_TRUE(got && got->ok()) << (got ? got->error : "no answer");
    const fs::path p(got->path);
    EXPECT_EQ(p.parent_path(), m_tmp);
    EXPECT_EQ(p.filename().string().rfind("promoimage1700000000", 0), 0u) << p;
    EXPECT_EQ(p.extension(), ".png");
    EXPECT_EQ(fs::file_size(p), 516u);

    // A hint with a path in it only gives up its plain characters.
    got.reset();
    m_web->download(url("/pictures/a.png"), "../../etc/passwd", [&](const DownloadResult& r) { got = r; });
    pump([&] { return got.has_value(); });
    ASSERT_TRUE(got && got->ok());
    EXPECT_EQ(fs::path(got->path).parent_path(), m_tmp);
    EXPECT_EQ(fs::path(got->path).filename().string().find('/'), std::string::npos);
}

TEST_F(WebTest, DownloadsThatAreNoPictureFailAndLeaveNoFile) {
    for (const char* path : {"/pictures/text.png", "/pictures/big.png", "/missing", "/loop"}) {
        std::optional<DownloadResult> got;
        m_web->download(url(path), "promo", [&](const DownloadResult& r) { got = r; });
        pump([&] { return got.has_value(); });
        ASSERT_TRUE(got.has_value()) << path;
        EXPECT_FALSE(got->ok()) << path;
        EXPECT_TRUE(got->path.empty()) << path;
    }
    EXPECT_TRUE(!fs::exists(m_tmp) || fs::is_empty(m_tmp));
}

TEST(FakeWeb, AnswersWhatTheTestScripts) {
    pf::FakeWeb web;
    std::vector<int> statuses;
    web.get("http://a/1", [&](const HttpResponse& r) { statuses.push_back(r.status); });
    const auto second = web.get("http://a/2", [&](const HttpResponse& r) { statuses.push_back(r.status); });
    web.cancel(second);
    EXPECT_TRUE(web.respond({200, "{}", ""}));
    EXPECT_FALSE(web.respond({200, "{}", ""}));
    EXPECT_EQ(statuses, std::vector<int>{200});
    ASSERT_EQ(web.calls().size(), 2u);
    EXPECT_EQ(web.calls()[1].url, "http://a/2");
}
