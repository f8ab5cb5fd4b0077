#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/Timers.h"

namespace pf {

// Which limit or fault ended a request, so callers and tests can tell them apart without
// reading curl's wording.
enum class WebFailure {
    none,
    refusedUrl,      // not an http or https URL we fetch; no request was made
    connectTimeout,  // no connection within WebLimits::connectTimeoutMs
    timeout,         // the whole request took longer than WebLimits::totalTimeoutMs
    tooSlow,         // slower than the low-speed limit for its whole window
    tooLarge,        // the body passed its cap (declared or counted)
    redirects,       // more redirects than WebLimits::maxRedirects
    scheme,          // redirected to a scheme other than http or https
    tls,             // the server's certificate could not be trusted, or TLS failed
    network,         // anything else on the way: refused connection, reset, truncated body
    status,          // downloads only: an answer other than 200
    notPicture,      // downloads only: the body is no PNG or JPEG
    write,           // downloads only: the picture could not be saved
};

// The answer to an HTTP GET. A request that got an HTTP answer has status > 0 and an empty
// error, whatever the status; the caller decides what a 404 or an HTML page means.
struct HttpResponse {
    int status = 0;      // HTTP status, 0 when no complete answer arrived
    std::string body;    // the whole body (at most WebLimits::maxBody bytes)
    std::string error;   // why the request failed; empty when it completed
    WebFailure failure = WebFailure::none;
    bool ok() const { return error.empty() && status > 0; }
};

// The end of a picture download.
struct DownloadResult {
    int status = 0;      // HTTP status, 0 when no complete answer arrived
    std::string path;    // the saved picture in the temporary folder; empty on failure
    std::string error;   // empty on success
    WebFailure failure = WebFailure::none;
    bool ok() const { return error.empty() && !path.empty(); }
};

// Limits of every request. Times in milliseconds of real time (the network's clock).
struct WebLimits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 10000;
    long lowSpeedBytesPerSecond = 1024;  // slower than this ...
    long lowSpeedTimeMs = 5000;          // ... for this long aborts the request
    long maxRedirects = 3;
    size_t maxBody = 64 * 1024;          // bytes of a data answer
    size_t maxPicture = 2 * 1024 * 1024; // bytes of a downloaded picture
};

using RequestId = uint64_t;

// Web access. Answers arrive later, on the event thread, through the given callback, exactly
// once per request unless it was cancelled. Only http and https URLs are fetched.
class Web {
public:
    virtual ~Web() = default;
    // Starts a GET. A refused URL (not http or https, blanks, control characters) fails in
    // its callback like any other error.
    virtual RequestId get(const std::string& url, std::function<void(const HttpResponse&)> done) = 0;
    // Downloads a PNG or JPEG picture into the temporary folder. `nameHint` only seeds the
    // file name (reduced to letters, digits, '-' and '_'); the URL never chooses the path.
    virtual RequestId download(const std::string& url, const std::string& nameHint,
                               std::function<void(const DownloadResult&)> done) = 0;
    // Drops a request: its callback never runs. Unknown or finished ids are ignored.
    virtual void cancel(RequestId id) = 0;
    // Requests started and not yet answered or cancelled.
    virtual size_t pending() const = 0;
};

// libcurl's multi interface, driven by poll() without ever waiting on the network.
class CurlWeb : public Web {
public:

    // `tempDir`: where pictures go (created if missing).
    explicit CurlWeb(std::string tempDir, WebLimits limits = {});
    ~CurlWeb() override;
    CurlWeb(const CurlWeb&) = delete;
    CurlWeb& operator=(const CurlWeb&) = delete;

    RequestId get(const std::string& url, std::function<void(const HttpResponse&)> done) override;
    RequestId download(const std::string& url, const std::string& nameHint,
                       std::function<void(const DownloadResult&)> done) override;
    void cancel(RequestId id) override;
    size_t pending() const override;

    // Moves the transfers on and runs the callbacks of the finished ones; never blocks.
    void poll();
    // Polls once a frame on this runtime until detached or destroyed (one runtime at a time).
    void attach(Runtime& rt);
    void detach();

    void setLimits(const WebLimits& limits) { m_limits = limits; }
    const WebLimits& limits() const { return m_limits; }
    // Trusts the certificates of this PEM file instead of the system's (tests with their own
    // authority); empty for the system's store. Certificates are always verified.
    void setCaFile(std::string path) { m_caFile = std::move(path); }
    // The libcurl opened at the first request; where it cannot be opened every request fails
    // as one without a network does (tests name one that is missing).
    void setLibrary(std::string soname) { m_library = std::move(soname); }
    // How long (ms of the runtime's clock) the library stays open after the last answer: a
    // request started meanwhile (a picture after its data file) finds it open.
    static constexpr double kCloseAfterIdleMs = 2000;
    // Whether the library is open now.
    bool libraryOpen() const { return m_api != nullptr; }

    struct Api;  // libcurl's functions, as opened

private:
    struct Request;
    RequestId start(std::unique_ptr<Request> req, const std::string& url);
    void finish(Request& req, int curlCode);
    WebFailure classify(Request& req, int curlCode) const;
    std::string libraryName() const;
    void closeWhenIdle();
    void closeLibrary();

    std::string m_tempDir;
    WebLimits m_limits;
    std::string m_caFile;
    std::string m_library;          // empty: the one the game was built against
    bool m_opened = false;          // the first request has tried to open m_library
    const Api* m_api = nullptr;     // null until then, or when it could not be opened
    void* m_multi = nullptr;        // CURLM*, made with the first request
    std::map<RequestId, std::unique_ptr<Request>> m_requests;
    std::map<RequestId, std::function<void()>> m_ready;  // answers waiting for the next poll
    RequestId m_nextId = 1;
    uint64_t m_fileCounter = 0;
    bool m_droppedTransfer = false;  // a transfer ended before its end (cancelled, timed out)
    TimerId m_closeTimer;
    RuntimeLink m_rt;
    uint64_t m_stepper = 0;
};

// A scripted Web for game tests: requests are recorded and answered by the test.
class FakeWeb : public Web {
public:
    struct Call {
        RequestId id;
        std::string url;
        bool isDownload;
        std::string nameHint;
    };
    RequestId get(const std::string& url, std::function<void(const HttpResponse&)> done) override;
    RequestId download(const std::string& url, const std::string& nameHint,
                       std::function<void(const DownloadResult&)> done) override;
    void cancel(RequestId id) override;
    size_t pending() const override { return m_gets.size() + m_downloads.size(); }

    // Answers a pending GET (or the oldest when id is 0); false when there is none.
    bool respond(const HttpResponse& r, RequestId id = 0);
    bool respondDownload(const DownloadResult& r, RequestId id = 0);
    const std::vector<Call>& calls() const { return m_calls; }

private:
    std::map<RequestId, std::function<void(const HttpResponse&)>> m_gets;
    std::map<RequestId, std::function<void(const DownloadResult&)>> m_downloads;
    std::vector<Call> m_calls;
    RequestId m_nextId = 1;
};

}  // namespace pf
