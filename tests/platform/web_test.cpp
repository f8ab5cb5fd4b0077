#include "platform/Web.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

#include "platform/LibraryPages.h"
#include "platform/Runtime.h"

using pf::CurlWeb;
using pf::DownloadResult;
using pf::HttpResponse;
using pf::WebFailure;
using pf::WebLimits;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A PNG of exactly `n` bytes (at least 57) declaring 64 x 48 pixels (or `side` x `side`): its
// chunks run whole to the last, the pixels are a filler chunk, not looked at until drawn.
std::string pngOf(size_t n, uint32_t side = 0) {
    auto word = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16 & 255), char(v >> 8 & 255), char(v & 255)}; };
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + word(13) + "IHDR" + word(side ? side : 64) +
                      word(side ? side : 48) + std::string("\x08\x06\0\0\0", 5) + word(0);
    const size_t filler = n - png.size() - 12 - 12;
    png += word(uint32_t(filler)) + "fiLl" + std::string(filler, 'p') + word(0);
    return png + word(0) + "IEND" + word(0);
}

// stoul throws when n is missing or not a number, so each caller must put ?n= in its URL.
size_t sizeParam(const httplib::Request& q) { return std::stoul(q.get_param_value("n")); }

// Sends `n` bytes of `fill` in 8 KiB chunks with no length announced.
void sendChunked(httplib::Response& r, size_t n, char fill) {
    // The server calls this repeatedly with the count of bytes sent so far, after the handler has
    // returned, hence the captures by value. For n = 20000 the chunks are 8192, 8192 and 3616, and
    // the next call ends the body.
    r.set_chunked_content_provider("application/octet-stream", [n, fill](size_t offset, httplib::DataSink& sink) {
        if (offset >= n) {
            sink.done();
            return true;
        }
        const std::string chunk(std::min<size_t>(8 * 1024, n - offset), fill);
        // write() reports failure once the client has hung up, and returning that stops the
        // stream.
        return sink.write(chunk.data(), chunk.size());
    });
}

// Paths that sit exactly at, or one step past, each limit of the client.
void addLimitRoutes(httplib::Server& server, std::atomic<bool>& stopping) {
    // ?n=N bytes, with a Content-Length, or chunked with &chunked=1.
    server.Get("/exact", [](const httplib::Request& q, httplib::Response& r) {
        const size_t n = sizeParam(q);
        if (q.has_param("chunked"))
            sendChunked(r, n, 'e');
        else
            r.set_content(std::string(n, 'e'), "text/plain");
    });
    // A PNG of exactly ?n=N bytes.
    server.Get("/picture", [](const httplib::Request& q, httplib::Response& r) {
        const size_t n = sizeParam(q);
        std::string body = pngOf(n);
        if (!q.has_param("chunked")) {
            r.set_content(body, "image/png");
            return;
        }
        r.set_chunked_content_provider("image/png", [body](size_t offset, httplib::DataSink& sink) {
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            const size_t len = std::min<size_t>(64 * 1024, body.size() - offset);
            return sink.write(body.data() + offset, len);
        });
    });
    // /hops/N redirects N times before answering.
    server.Get(R"(/hops/(\d+))", [](const httplib::Request& q, httplib::Response& r) {
        const int n = std::stoi(q.matches[1]);
        if (n == 0)
            r.set_content("arrived", "text/plain");
        else
            r.set_redirect("/hops/" + std::to_string(n - 1));
    });
    for (const char* target : {"ftp://127.0.0.1/x", "gopher://127.0.0.1/x", "dict://127.0.0.1/x", "scp://127.0.0.1/x"}) {
        const std::string scheme = std::string(target).substr(0, std::string(target).find(':'));
        server.Get("/to" + scheme, [target](const httplib::Request&, httplib::Response& r) { r.set_redirect(target); });
    }
    // ?rate=B bytes every 100 ms for ~3 s: under or over the low-speed limit at will.
    server.Get("/trickle", [&stopping](const httplib::Request& q, httplib::Response& r) {
        const size_t perTick = std::stoul(q.get_param_value("rate"));
        r.set_chunked_content_provider("text/plain", [&stopping, perTick](size_t offset, httplib::DataSink& sink) {
            if (stopping || offset >= perTick * 30) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(100ms);
            const std::string chunk(perTick, 't');
            return sink.write(chunk.data(), chunk.size());
        });
    });
}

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
                r.set_content(pngOf(3 * 1024 * 1024), "image/png");
            else if (q.path.find("huge") != std::string::npos)  // a few bytes declaring 16 GB of pixels
                r.set_content(pngOf(524, 65536), "image/png");
            else if (q.path.find("cut") != std::string::npos)  // a picture that ends inside a chunk
                r.set_content(pngOf(524).substr(0, 300), "image/png");
            else if (q.path.find("text") != std::string::npos)
                r.set_content("<html>not a picture</html>", "text/html");
            else
                r.set_content(pngOf(524), "image/png");
        });
        addLimitRoutes(m_server, m_stopping);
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
    // Set by the test's thread and read by the server's handlers, hence atomic.
    std::atomic<bool> m_stopping{false};
    int m_port = 0;
    std::thread m_thread;
};

// For tests about something other than time: limits a loaded machine cannot trip by accident.
WebLimits roomyLimits() {
    WebLimits l;
    l.connectTimeoutMs = 10000;
    l.totalTimeoutMs = 10000;
    l.lowSpeedTimeMs = 10000;
    return l;
}

// One second ends a request to /hang before the server's own 3 s are up.
WebLimits shortLimits() {
    WebLimits l;
    l.connectTimeoutMs = 1000;
    l.totalTimeoutMs = 1000;
    l.lowSpeedTimeMs = 1000;
    return l;
}

// The server is started once per suite because it keeps nothing between requests. The client is
// attached to m_rt and is reset in TearDown, while the runtime still exists.
class WebTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new TestServer(); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder;
        // remove_all clears what an earlier run may have left.
        m_tmp = fs::temp_directory_path() / ("gd-web-" + std::to_string(::getpid()));
        fs::remove_all(m_tmp);
        m_web = std::make_unique<CurlWeb>(m_tmp.string(), shortLimits());
        m_web->attach(m_rt);
    }
    void TearDown() override {
        // The client goes first, so that it no longer uses the folder when it is deleted.
        m_web.reset();
        fs::remove_all(m_tmp);
    }
    // Steps frames of the event thread until `done` holds or real time runs out; returns frames.
    template <class Pred>
    int pump(Pred done, std::chrono::milliseconds limit = 3000ms) {
        // The limit is real time, because the server and the network run on it. Each pass steps
        // the runtime by 16 ms but sleeps just 2, so the runtime's clock runs ahead. A predicate
        // that stays false turns this into a plain wait.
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

    // The 12 s limit is longer than the 10 s of roomyLimits(), so the client's own timeout is
    // reported before this one gives up.
    HttpResponse fetch(const std::string& u, std::chrono::milliseconds limit = 12000ms) {
        std::optional<HttpResponse> got;
        m_web->get(u, [&](const HttpResponse& r) { got = r; });
        pump([&] { return got.has_value(); }, limit);
        // Stands in when no callback came, so that the caller's checks fail with a readable
        // message.
        return got.value_or(HttpResponse{0, {}, "no answer in time"});
    }
    DownloadResult fetchPicture(const std::string& u) {
        std::optional<DownloadResult> got;
        m_web->download(u, "pic", [&](const DownloadResult& r) { got = r; });
        pump([&] { return got.has_value(); }, 12000ms);
        return got.value_or(DownloadResult{0, {}, "no answer in time"});
    }

    static TestServer* s_server;
    pf::Runtime m_rt;
    fs::path m_tmp;
    std::unique_ptr<CurlWeb> m_web;
};
TestServer* WebTest::s_server = nullptr;

}  // namespace

TEST_F(WebTest, EveryFaultEndsInOneAnswer) {
    // An HTTP error status is still a complete answer: 404 and 500 must give ok() and their body.
    // Status 0 marks a transfer that failed.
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
            // Bytes that did arrive are not handed over: /truncated sends 100 of 1000, yet the
            // body must be empty.
            EXPECT_TRUE(got.body.empty()) << c.path;
            // "rotocol" leaves out its first letter so that either capitalisation matches, as does
            // "imeout" in the next test.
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
    // Gives the request time to get under way, so the cancel meets a running transfer.
    pump([] { return false; }, 100ms);
    m_web->cancel(id);
    // Cancelling twice, or with an id that was not handed out, must change nothing.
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
        // The failure must come with the next step rather than inside get(), so a caller has the
        // request id before its callback runs.
        EXPECT_FALSE(got.has_value()) << "answered inside the call: " << u;
        // A single step is enough, as there is no network to wait for.
        m_rt.step(16);
        ASSERT_TRUE(got.has_value()) << u;
        EXPECT_FALSE(got->ok()) << u;
        EXPECT_EQ(got->status, 0) << u;
    }
}

// Where libcurl is missing at run time, each request still answers once, on a later frame and
// never inside the call, exactly as one that found no network does (a port nobody listens on):
// whatever the game does for an unreachable server then happens silently.
TEST_F(WebTest, WithoutLibcurlEveryRequestFailsAsWithoutANetwork) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    const HttpResponse offline = fetch("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
    ASSERT_EQ(offline.failure, WebFailure::network) << offline.error;

    m_web = std::make_unique<CurlWeb>(m_tmp.string(), shortLimits());
    m_web->setLibrary("libcurl-that-is-not-installed.so.4");
    m_web->attach(m_rt);
    for (int round = 0; round < 2; ++round) {  // the second after the failed opening
        int gets = 0, downloads = 0;
        HttpResponse got;
        DownloadResult saved;
        m_web->get(url("/ok"), [&](const HttpResponse& r) {
            ++gets;
            got = r;
        });
        m_web->download(url("/pictures/a.png"), "pic", [&](const DownloadResult& r) {
            ++downloads;
            saved = r;
        });
        EXPECT_EQ(gets + downloads, 0) << "answered inside the call";
        m_rt.step(16);
        m_rt.step(16);
        EXPECT_EQ(gets, 1);
        EXPECT_EQ(downloads, 1);
        EXPECT_EQ(got.status, offline.status);
        EXPECT_EQ(got.failure, offline.failure) << got.error;
        EXPECT_FALSE(got.ok());
        EXPECT_TRUE(got.body.empty());
        EXPECT_EQ(saved.status, 0);
        EXPECT_EQ(saved.failure, WebFailure::network) << saved.error;
        EXPECT_FALSE(saved.ok());
        EXPECT_EQ(m_web->pending(), 0u);
    }
    EXPECT_TRUE(!fs::exists(m_tmp) || fs::is_empty(m_tmp));
}

bool libcurlMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/libcurl.so") != std::string::npos) return true;
    return false;
}

// The start-up request must not leave libcurl's forty libraries in the process for the whole
// game: a while after the last answer the library is closed, and a later request opens it again.
TEST_F(WebTest, AnIdleWebLetsLibcurlGoAndOpensItAgainForTheNextRequest) {
    if (libcurlMapped()) GTEST_SKIP() << "another test of this process keeps libcurl open (run it alone)";
    for (int round = 0; round < 2; ++round) {
        const HttpResponse first = fetch(url("/ok"));
        ASSERT_TRUE(first.ok()) << first.error;
        EXPECT_EQ(first.body, "hello");
        EXPECT_TRUE(m_web->libraryOpen());
        EXPECT_TRUE(libcurlMapped());
        // A request started before the delay ends finds the library still open.
        m_rt.step(CurlWeb::kCloseAfterIdleMs / 2);
        ASSERT_TRUE(m_web->libraryOpen());
        const HttpResponse soon = fetch(url("/missing"));
        EXPECT_EQ(soon.status, 404) << soon.error;
        m_rt.step(CurlWeb::kCloseAfterIdleMs * 0.75);
        EXPECT_TRUE(m_web->libraryOpen()) << "the delay counts from the last answer";
        m_rt.step(CurlWeb::kCloseAfterIdleMs * 0.5);
        EXPECT_FALSE(m_web->libraryOpen());
        EXPECT_FALSE(libcurlMapped());
    }
}

// What stays mapped when libcurl closes (libraries that forbid their unloading) holds none of its
// files' own pages, which play would otherwise carry for the request at start-up; a later request
// reads them again.
TEST_F(WebTest, LibrariesLibcurlLeavesBehindHoldNoneOfTheirFilesPages) {
    if (libcurlMapped()) GTEST_SKIP() << "another test of this process keeps libcurl open (run it alone)";
    std::set<std::string> before;
    for (const pf::FileMapping& m : pf::fileMappings()) before.insert(m.path);
    ASSERT_TRUE(fetch(url("/ok")).ok());
    m_rt.step(CurlWeb::kCloseAfterIdleMs * 1.5);
    ASSERT_FALSE(m_web->libraryOpen());
    bool anyLeft = false;
    for (const pf::FileMapping& m : pf::fileMappings()) {
        if (m.path.empty() || before.count(m.path) || m.writable || m.anonymousKb > 0) continue;
        anyLeft = true;
        EXPECT_EQ(m.rssKb, 0) << m.path;
    }
    const HttpResponse again = fetch(url("/ok"));
    EXPECT_EQ(again.body, "hello") << again.error;
    if (!anyLeft) GTEST_SKIP() << "libcurl leaves no library behind on this machine";
}

// The pages libcurl's libraries touch as they load and start (OpenSSL alone over 2 MB) are let go at
// once: a plain request runs little of that code, and the start-up request's time is when the
// game's first pages are built.
TEST_F(WebTest, LibrariesLibcurlBringsLetGoOfTheirStartUpPagesWhileItIsOpen) {
    if (libcurlMapped()) GTEST_SKIP() << "another test of this process keeps libcurl open (run it alone)";
    std::set<std::string> before;
    for (const pf::FileMapping& m : pf::fileMappings()) before.insert(m.path);
    ASSERT_TRUE(fetch(url("/ok")).ok());
    ASSERT_TRUE(m_web->libraryOpen());
    // libcurl's own code runs the request; what it brought (OpenSSL, Kerberos, LDAP...) held
    // over 3 MB here before.
    long held = 0;
    for (const pf::FileMapping& m : pf::fileMappings()) {
        if (m.path.empty() || before.count(m.path) || m.writable || m.anonymousKb > 0) continue;
        if (fs::path(m.path).filename().string().rfind("libcurl", 0) == 0) continue;
        held += m.rssKb;
    }
    EXPECT_LT(held, 1024) << "kB of clean pages held by the libraries libcurl brought";
    EXPECT_EQ(fetch(url("/ok")).body, "hello");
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
    EXPECT_EQ(fs::file_size(p), 524u);

    // A hint with a path in it only gives up its plain characters.
    got.reset();
    m_web->download(url("/pictures/a.png"), "../../etc/passwd", [&](const DownloadResult& r) { got = r; });
    pump([&] { return got.has_value(); });
    ASSERT_TRUE(got && got->ok());
    EXPECT_EQ(fs::path(got->path).parent_path(), m_tmp);
    EXPECT_EQ(fs::path(got->path).filename().string().find('/'), std::string::npos);
}

TEST_F(WebTest, DownloadsThatAreNoPictureFailAndLeaveNoFile) {
    for (const char* path : {"/pictures/text.png", "/pictures/big.png", "/pictures/huge.png", "/pictures/cut.png",
                             "/missing", "/loop"}) {
        std::optional<DownloadResult> got;
        m_web->download(url(path), "promo", [&](const DownloadResult& r) { got = r; });
        pump([&] { return got.has_value(); });
        ASSERT_TRUE(got.has_value()) << path;
        EXPECT_FALSE(got->ok()) << path;
        EXPECT_TRUE(got->path.empty()) << path;
    }
    EXPECT_TRUE(!fs::exists(m_tmp) || fs::is_empty(m_tmp));
}

TEST_F(WebTest, BodiesAtTheCapPassAndOneByteMoreFails) {
    m_web->setLimits(roomyLimits());
    // Read from the client, so the test follows the cap if it changes.
    const size_t cap = m_web->limits().maxBody;
    // The empty suffix sends a Content-Length; the other sends none, so both ways of noticing an
    // oversized body are tried.
    for (const char* chunked : {"", "&chunked=1"}) {
        const HttpResponse at = fetch(url("/exact?n=" + std::to_string(cap) + chunked));
        EXPECT_TRUE(at.ok()) << chunked << at.error;
        EXPECT_EQ(at.body.size(), cap) << chunked;
        const HttpResponse over = fetch(url("/exact?n=" + std::to_string(cap + 1) + chunked));
        EXPECT_FALSE(over.ok()) << chunked;
        EXPECT_EQ(over.failure, WebFailure::tooLarge) << chunked << over.error;
        EXPECT_TRUE(over.body.empty());
    }
}

TEST_F(WebTest, PicturesAtTheCapAreSavedAndOneByteMoreIsNot) {
    m_web->setLimits(roomyLimits());
    const size_t cap = m_web->limits().maxPicture;
    // Pins the value, since the 3 MiB picture of the test server relies on a cap below it.
    ASSERT_EQ(cap, 2u * 1024 * 1024);
    for (const char* chunked : {"", "&chunked=1"}) {
        const DownloadResult at = fetchPicture(url("/picture?n=" + std::to_string(cap) + chunked));
        ASSERT_TRUE(at.ok()) << chunked << at.error;
        EXPECT_EQ(fs::file_size(at.path), cap);
        // Removing the good file means that whatever is left at the end came from a refused
        // download.
        fs::remove(at.path);
        const DownloadResult over = fetchPicture(url("/picture?n=" + std::to_string(cap + 1) + chunked));
        EXPECT_FALSE(over.ok()) << chunked;
        EXPECT_EQ(over.failure, WebFailure::tooLarge) << chunked << over.error;
    }
    EXPECT_TRUE(fs::is_empty(m_tmp));
}

TEST_F(WebTest, ThreeRedirectsArriveAndTheFourthIsRefused) {
    m_web->setLimits(roomyLimits());
    ASSERT_EQ(m_web->limits().maxRedirects, 3);
    const HttpResponse three = fetch(url("/hops/3"));
    EXPECT_TRUE(three.ok()) << three.error;
    EXPECT_EQ(three.body, "arrived");
    const HttpResponse four = fetch(url("/hops/4"));
    EXPECT_FALSE(four.ok());
    EXPECT_EQ(four.failure, WebFailure::redirects) << four.error;
}

TEST_F(WebTest, RedirectsToOtherSchemesAreRefused) {
    m_web->setLimits(roomyLimits());
    // /tofile is set up in TestServer's constructor, the others in addLimitRoutes(). The first
    // request is plain HTTP, so what is refused here is the redirect's target.
    for (const char* path : {"/tofile", "/toftp", "/togopher", "/todict", "/toscp"}) {
        const HttpResponse r = fetch(url(path));
        EXPECT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.status, 0) << path;
        EXPECT_EQ(r.failure, WebFailure::scheme) << path << ": " << r.error;
    }
}

// The total limit and the low-speed limit end the same hang; each must be the one that fires
// when it is the shorter, and be reported as itself.
TEST_F(WebTest, TotalTimeAndLowSpeedAreToldApart) {
    // 2048 bytes per tick is about 20 KiB/s, and the stream would last 3 s, so the total limit
    // cuts it at 1 s.
    WebLimits totalFirst = shortLimits();
    totalFirst.totalTimeoutMs = 1000;
    totalFirst.lowSpeedTimeMs = 5000;
    m_web->setLimits(totalFirst);
    // 2 KiB every 100 ms is well above the speed limit: only the total time can end it.
    const HttpResponse fast = fetch(url("/trickle?rate=2048"));
    EXPECT_EQ(fast.failure, WebFailure::timeout) << fast.error;

    // 10 bytes per tick is about 100 bytes/s. The 1 s low-speed limit has to fire before the
    // stream ends by itself at 3 s, far ahead of the 10 s total.
    WebLimits slowFirst = shortLimits();
    slowFirst.totalTimeoutMs = 10000;
    slowFirst.lowSpeedTimeMs = 1000;
    m_web->setLimits(slowFirst);
    // 10 bytes every 100 ms is far below 1 KiB/s.
    const HttpResponse slow = fetch(url("/trickle?rate=10"));
    EXPECT_EQ(slow.failure, WebFailure::tooSlow) << slow.error;
    EXPECT_TRUE(slow.body.empty());
}

// A listening socket whose queue is full drops every further SYN, so a connection can never be
// made: only the connect limit ends the request, well before the total limit.
TEST_F(WebTest, AServerThatNeverAcceptsHitsTheConnectLimit) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address holds port 0, which lets the kernel pick a free port; getsockname() then
    // reads it back for the URL.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    // Nobody calls accept(), so finished connections stay queued. Linux still admits one with a
    // backlog of 0, so two are started to be sure the queue is full.
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a connect() whose SYN is dropped would otherwise hold up the test
        // itself.
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(c);
    }
    // Lets the fillers' handshakes finish before the client tries.
    std::this_thread::sleep_for(50ms);

    WebLimits limits = shortLimits();
    limits.connectTimeoutMs = 500;
    limits.totalTimeoutMs = 8000;
    limits.lowSpeedTimeMs = 8000;
    m_web->setLimits(limits);
    const auto start = std::chrono::steady_clock::now();
    // The 6 s given to fetch() is below the 8 s total limit, so the connect limit of 500 ms is the
    // one that can answer in time.
    const HttpResponse r = fetch("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/", 6000ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.failure, WebFailure::connectTimeout) << r.error;
    EXPECT_LT(took, 4000ms);  // the connect limit, not the total one
    for (int c : fillers) ::close(c);
    ::close(listener);
}

namespace {

// A certificate authority and a server certificate for 127.0.0.1, made fresh for the run.
struct TestCertificates {
    fs::path dir, ca, cert, key;
    bool made = false;
    TestCertificates() {
        dir = fs::temp_directory_path() / ("gd-tls-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ca = dir / "ca.pem";
        cert = dir / "server.pem";
        key = dir / "server.key";
        // Clients match an address against subjectAltName, so the name in -subj is not enough. The
        // temporary stream closes at the end of the statement, so openssl finds the file complete.
        std::ofstream(dir / "san.cnf") << "subjectAltName=IP:127.0.0.1\n";
        const std::string d = dir.string();
        // Three steps joined by &&, so a failure stops the chain: a self-signed authority, a key
        // with a signing request for the server, and the certificate signed by that authority.
        // -nodes leaves the keys unencrypted, so there is no passphrase prompt.
        const std::string cmd =
            "cd '" + d + "' && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem"
            " -days 2 -subj /CN=Glimmerdew-test-CA && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr"
            " -subj /CN=127.0.0.1 && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
            " -extfile san.cnf";
        // The parentheses make the redirection cover the whole chain. made stays false when
        // openssl is missing or a step fails, and the test checks it before using the files.
        made = std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()) == 0;
    }
    ~TestCertificates() { fs::remove_all(dir); }
};

}  // namespace

TEST_F(WebTest, HttpsTrustsOnlyAKnownAuthority) {
    m_web->setLimits(roomyLimits());
    TestCertificates certs;
    ASSERT_TRUE(certs.made) << "openssl could not make the test certificates";
    httplib::SSLServer server(certs.cert.c_str(), certs.key.c_str());
    ASSERT_TRUE(server.is_valid());
    server.set_keep_alive_max_count(1);  // stop() would otherwise wait out an idle connection
    server.Get("/secret", [](const httplib::Request&, httplib::Response& r) { r.set_content("over tls", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(1ms);
    const std::string u = "https://127.0.0.1:" + std::to_string(port) + "/secret";

    // Asked before the authority is known to the client; nothing but setCaFile() changes between
    // the two requests, so it alone explains the different result.
    const HttpResponse untrusted = fetch(u);
    EXPECT_FALSE(untrusted.ok());
    EXPECT_EQ(untrusted.failure, WebFailure::tls) << untrusted.error;
    EXPECT_TRUE(untrusted.body.empty());

    m_web->setCaFile(certs.ca.string());
    const HttpResponse trusted = fetch(u);
    EXPECT_TRUE(trusted.ok()) << trusted.error;
    EXPECT_EQ(trusted.body, "over tls");

    // stop() makes listen_after_bind() return, so the join can finish before server and thread are
    // destroyed.
    server.stop();
    thread.join();
}

TEST(FakeWeb, AnswersWhatTheTestScripts) {
    pf::FakeWeb web;
    std::vector<int> statuses;
    web.get("http://a/1", [&](const HttpResponse& r) { statuses.push_back(r.status); });
    const auto second = web.get("http://a/2", [&](const HttpResponse& r) { statuses.push_back(r.status); });
    web.cancel(second);
    // With the second request cancelled, the first is the one left to answer; the next respond()
    // finds nothing waiting and returns false.
    EXPECT_TRUE(web.respond({200, "{}", ""}));
    EXPECT_FALSE(web.respond({200, "{}", ""}));
    EXPECT_EQ(statuses, std::vector<int>{200});
    // The call list is a record of requests made, so the cancelled one still counts.
    ASSERT_EQ(web.calls().size(), 2u);
    EXPECT_EQ(web.calls()[1].url, "http://a/2");
}
