/*
 * Fetches web data and pictures through libcurl's multi interface, one poll() at a time, without
 * blocking. get and download check the URL, build a Request and hand it to start, which sets up
 * the transfer and files it in m_requests. poll moves the transfers on, and finish turns each
 * ended one into a closure in m_ready; refused URLs go straight there. CurlWeb's callbacks run
 * only at the end of poll, so none runs inside get or download. FakeWeb keeps its callbacks in
 * maps until respond or respondDownload answers them.
 */
#include "platform/Web.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>
#include <vector>

#include "platform/Runtime.h"
#include "platform/Storage.h"

namespace pf {

// The address of a Request is handed to curl as write target, error buffer and private pointer, so
// it must stay put and outlive the transfer. It has no destructor of its own: whoever erases one
// removes and cleans up the easy handle first.
struct CurlWeb::Request {
    RequestId id = 0;
    CURL* easy = nullptr;
    bool isDownload = false;
    std::string nameHint;
    std::string body;
    size_t cap = 0;
    bool tooLarge = false;
    char errbuf[CURL_ERROR_SIZE] = {};
    std::function<void(const HttpResponse&)> onGet;
    std::function<void(const DownloadResult&)> onDownload;
};

namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Only plain web URLs are fetched; curl enforces the protocols again, this also keeps
// blanks and control characters away from the request line.
bool acceptableUrl(const std::string& url) {
    if (url.empty() || url.size() > 2048) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f) return false;
    std::string scheme;
    for (char c : url) {
        if (c == ':') break;
        scheme += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return (scheme == "http" || scheme == "https") && url.compare(scheme.size(), 3, "://") == 0 &&
           url.size() > scheme.size() + 3;
}

bool isPicture(const std::string& b, std::string& ext) {
    static const char png[] = "\x89PNG\r\n\x1a\n";
    if (b.size() >= 8 && b.compare(0, 8, png, 8) == 0) {
        ext = ".png";
        return true;
    }
    if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
        static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF) {
        ext = ".jpg";
        return true;
    }
    return false;
}

// Slashes, dots and blanks drop out, so ../my cat becomes mycat. At most 48 characters are kept,
// and a hint with nothing usable gives download.
std::string safeName(const std::string& hint) {
    std::string out;
    for (char c : hint) {
        if (out.size() >= 48) break;
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') out += c;
    }
    return out.empty() ? "download" : out;
}

}  // namespace

CurlWeb::CurlWeb(std::string tempDir, WebLimits limits) : m_tempDir(std::move(tempDir)), m_limits(limits) {
    globalInit();
    m_multi = curl_multi_init();
    Storage::makeDirs(m_tempDir);
}

CurlWeb::~CurlWeb() {
    // The stepper's closures hold this, so it goes first. Easy handles must leave the multi handle
    // before that is cleaned up; callbacks still waiting are dropped unrun.
    detach();
    for (auto& [id, req] : m_requests) {
        curl_multi_remove_handle(static_cast<CURLM*>(m_multi), req->easy);
        curl_easy_cleanup(req->easy);
    }
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

RequestId CurlWeb::get(const std::string& url, std::function<void(const HttpResponse&)> done) {
    auto req = std::make_unique<Request>();
    req->onGet = std::move(done);
    req->cap = m_limits.maxBody;
    if (!acceptableUrl(url)) {
        const RequestId id = m_nextId++;
        auto cb = std::move(req->onGet);
        m_ready[id] = [cb] {
            if (cb) cb(HttpResponse{0, {}, "refused URL", WebFailure::refusedUrl});
        };
        return id;
    }
    req->easy = curl_easy_init();
    curl_easy_setopt(req->easy, CURLOPT_URL, url.c_str());
    return start(std::move(req));
}

RequestId CurlWeb::download(const std::string& url, const std::string& nameHint,
                            std::function<void(const DownloadResult&)> done) {
    auto req = std::make_unique<Request>();
    req->isDownload = true;
    req->nameHint = nameHint;
    req->onDownload = std::move(done);
    req->cap = m_limits.maxPicture;
    if (!acceptableUrl(url)) {
        const RequestId id = m_nextId++;
        auto cb = std::move(req->onDownload);
        m_ready[id] = [cb] {
            if (cb) cb(DownloadResult{0, {}, "refused URL", WebFailure::refusedUrl});
        };
        return id;
    }
    req->easy = curl_easy_init();
    curl_easy_setopt(req->easy, CURLOPT_URL, url.c_str());
    return start(std::move(req));
}

// Takes a Request whose easy handle and cap are set, and copies the limits into the handle: a
// later setLimits leaves running transfers as they are.
RequestId CurlWeb::start(std::unique_ptr<Request> req) {
    CURL* e = req->easy;
    req->id = m_nextId++;
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, m_limits.maxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, m_limits.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, m_limits.totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, m_limits.lowSpeedBytesPerSecond);
    // curl takes this window in whole seconds, so milliseconds are rounded up: 5000 gives 5, 1500
    // gives 2. At least 1 is passed because 0 would switch the check off.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, (m_limits.lowSpeedTimeMs + 999) / 1000));
    // A declared length over the cap is refused before any byte is read.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(req->cap));
    // Signals are no way to time out a transfer in a program with other threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Glimmerdew/1.0");
    if (!m_caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, m_caFile.c_str());
    curl_write_callback onWrite = [](char* data, size_t size, size_t count, void* user) -> size_t {
        auto* r = static_cast<Request*>(user);
        const size_t len = size * count;
        // Counts what really arrives, for answers that declare no length. With a cap of 65536 and
        // 65000 bytes held, a piece of 1000 is refused whole, while a body of exactly the cap
        // passes.
        if (r->body.size() + len > r->cap) {
            r->tooLarge = true;
            return 0;  // curl ends the transfer with a write error
        }
        r->body.append(data, len);
        return len;
    };
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, req.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, req->errbuf);
    curl_easy_setopt(e, CURLOPT_PRIVATE, req.get());
    // The id is read before req is moved from. Moving the pointer into the map leaves the Request
    // where it is, so the addresses given to curl stay valid.
    const RequestId id = req->id;
    curl_multi_add_handle(static_cast<CURLM*>(m_multi), e);
    m_requests[id] = std::move(req);
    return id;
}

// An id sits in m_requests while its transfer runs and in m_ready once its answer is waiting, so
// both are tried. Called from a callback, this also stops an answer due later in the same poll.
void CurlWeb::cancel(RequestId id) {
    m_ready.erase(id);
    auto it = m_requests.find(id);
    if (it == m_requests.end()) return;
    curl_multi_remove_handle(static_cast<CURLM*>(m_multi), it->second->easy);
    curl_easy_cleanup(it->second->easy);
    m_requests.erase(it);
}

// Waiting answers count too, which keeps the stepper polling until they are delivered.
size_t CurlWeb::pending() const { return m_requests.size() + m_ready.size(); }

// curl reports every time limit as one code; what it had reached by then says which one fired.
WebFailure CurlWeb::classify(Request& req, int code) const {
    switch (code) {
    case CURLE_OK: return WebFailure::none;
    case CURLE_FILESIZE_EXCEEDED: return WebFailure::tooLarge;
    case CURLE_TOO_MANY_REDIRECTS: return WebFailure::redirects;
    case CURLE_UNSUPPORTED_PROTOCOL: return WebFailure::scheme;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return WebFailure::tls;
    case CURLE_OPERATION_TIMEDOUT: {
        // With a total limit of 10000 ms, a transfer ended at 9960 ms counts as the total timeout,
        // since 9960 + 50 reaches it. Below that, a connect time of 0 means no connection was
        // made, and anything else leaves the low-speed limit.
        curl_off_t connectedUs = 0, totalUs = 0;
        curl_easy_getinfo(req.easy, CURLINFO_CONNECT_TIME_T, &connectedUs);
        curl_easy_getinfo(req.easy, CURLINFO_TOTAL_TIME_T, &totalUs);
        // A little slack: curl checks its limits between polls, never exactly on time.
        if (totalUs / 1000 + 50 >= m_limits.totalTimeoutMs) return WebFailure::timeout;
        if (connectedUs == 0) return WebFailure::connectTimeout;
        return WebFailure::tooSlow;
    }
    // A transfer stopped by the write callback arrives here as a write error; the flag tells it
    // from other faults.
    default: return req.tooLarge ? WebFailure::tooLarge : WebFailure::network;
    }
}

void CurlWeb::finish(Request& req, int code) {
    long status = 0;
    std::string error;
    const WebFailure failure = classify(req, code);
    if (code == CURLE_OK) {
        curl_easy_getinfo(req.easy, CURLINFO_RESPONSE_CODE, &status);
    } else if (failure == WebFailure::tooLarge) {
        error = "answer larger than " + std::to_string(req.cap) + " bytes";
    } else {
        error = curl_easy_strerror(CURLcode(code));
        if (req.errbuf[0]) error += std::string(": ") + req.errbuf;
    }
    const RequestId id = req.id;
    if (!req.isDownload) {
        HttpResponse r{int(status), error.empty() ? std::move(req.body) : std::string(), error, failure};
        m_ready[id] = [cb = std::move(req.onGet), r = std::move(r)] {
            if (cb) cb(r);
        };
        return;
    }
    DownloadResult r{int(status), {}, error, failure};
    std::string ext;
    // Each test runs only if the one before found no fault, so the first cause is the one
    // reported. Nothing is written unless the status is 200 and the bytes start like a picture.
    if (r.error.empty() && status != 200) {
        r.error = "HTTP status " + std::to_string(status);
        r.failure = WebFailure::status;
    } else if (r.error.empty() && !isPicture(req.body, ext)) {
        r.error = "not a PNG or JPEG picture";
        r.failure = WebFailure::notPicture;
    } else if (r.error.empty()) {
        // The counter keeps two downloads with the same hint apart: cat-1.png, then cat-2.jpg.
        const std::string path =
            m_tempDir + "/" + safeName(req.nameHint) + "-" + std::to_string(++m_fileCounter) + ext;
        if (Storage::writeFile(path, req.body)) {
            r.path = path;
        } else {
            r.error = "cannot write " + path;
            r.failure = WebFailure::write;
        }
    }
    m_ready[id] = [cb = std::move(req.onDownload), r = std::move(r)] {
        if (cb) cb(r);
    };
}

void CurlWeb::poll() {
    auto* multi = static_cast<CURLM*>(m_multi);
    if (!m_requests.empty()) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Request* req = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&req));
            // The result is copied out first, because msg is no longer valid once its handle is
            // removed.
            const CURLcode code = msg->data.result;
            if (!req) continue;
            finish(*req, code);
            curl_multi_remove_handle(multi, req->easy);
            curl_easy_cleanup(req->easy);
            m_requests.erase(req->id);
        }
    }
    // A callback may cancel or start requests; only the answers ready now are delivered.
    std::vector<RequestId> ids;
    for (auto& [id, fn] : m_ready) ids.push_back(id);
    for (RequestId id : ids) {
        auto it = m_ready.find(id);
        if (it == m_ready.end()) continue;
        // The entry leaves the map before the call, so the callback may change m_ready freely and
        // pending() no longer counts it.
        auto fn = std::move(it->second);
        m_ready.erase(it);
        fn();
    }
}

void CurlWeb::attach(Runtime& rt) {
    detach();
    m_rt = RuntimeLink(rt);
    // Answers are polled for while a request is out; idle, the loop may sleep.
    m_stepper = rt.addStepper([this](double) { poll(); }, [this] { return pending() > 0; });
}

void CurlWeb::detach() {
    if (Runtime* r = m_rt.get()) r->removeStepper(m_stepper);
    m_rt = RuntimeLink();
    m_stepper = 0;
}

RequestId FakeWeb::get(const std::string& url, std::function<void(const HttpResponse&)> done) {
    const RequestId id = m_nextId++;
    m_calls.push_back({id, url, false, {}});
    // GETs and downloads draw ids from one counter, so an id lives in at most one of the two maps.
    m_gets[id] = std::move(done);
    return id;
}

RequestId FakeWeb::download(const std::string& url, const std::string& nameHint,
                            std::function<void(const DownloadResult&)> done) {
    const RequestId id = m_nextId++;
    m_calls.push_back({id, url, true, nameHint});
    m_downloads[id] = std::move(done);
    return id;
}

void FakeWeb::cancel(RequestId id) {
    m_gets.erase(id);
    m_downloads.erase(id);
}

bool FakeWeb::respond(const HttpResponse& r, RequestId id) {
    // Ids start at 1, so 0 is free to mean the lowest pending id, the oldest request.
    auto it = id ? m_gets.find(id) : m_gets.begin();
    if (it == m_gets.end()) return false;
    auto cb = std::move(it->second);
    m_gets.erase(it);
    if (cb) cb(r);
    return true;
}

bool FakeWeb::respondDownload(const DownloadResult& r, RequestId id) {
    auto it = id ? m_downloads.find(id) : m_downloads.begin();
    if (it == m_downloads.end()) return false;
    auto cb = std::move(it->second);
    m_downloads.erase(it);
    if (cb) cb(r);
    return true;
}

}  // namespace pf
