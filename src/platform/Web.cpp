#include "platform/Web.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>
#include <vector>

#include "CurlLibrary.h"
#include "platform/LibraryPages.h"
#include "platform/OutsidePicture.h"
#include "platform/Runtime.h"
#include "platform/Storage.h"

#if defined(__SANITIZE_ADDRESS__)
#define GD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GD_ASAN 1
#endif
#endif

#ifdef GD_ASAN
// Sanitizer builds only. Up to gcc 13 the sanitizer runtime's __tls_get_addr interceptor takes a
// heap block at one page offset for an old glibc's thread-local header; once libcurl (whose
// libraries keep thread-local data) is closed, the leak check at exit follows such a record and
// crashes. Closing libcurl is normal here, so that interception is off (ASAN_OPTIONS still rules).
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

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

struct CurlWeb::Api {
    CURLcode (*global_init)(long);
    void (*global_cleanup)();
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_cleanup)(CURLM*);
};

namespace {

// libcurl is opened at the first request, not linked: with the TLS, Kerberos and LDAP libraries
// under it, it is some forty libraries whose loading and constructors took a tenth of the time
// to the first frame, which needs none of them. Once no request has been out for a while it is
// closed again: most of those libraries then leave the process (OpenSSL and p11-kit stay, they
// forbid unloading), about 4 MB that play would otherwise carry for the one request at start-up.
struct CurlLibrary {
    void* handle = nullptr;
    std::unique_ptr<CurlWeb::Api> api;
    int users = 0;
    bool failed = false;  // it could not be opened once: not tried again
    bool pinned = false;  // a thread of curl's may still run its code: never closed
    std::set<std::string> brought;  // the shared libraries that came into the process with it
};

std::mutex& curlMutex() {
    // Never destroyed: a CurlWeb that a static owns is destroyed at exit, after any table here.
    static auto* const mutex = new std::mutex;
    return *mutex;
}

std::map<std::string, CurlLibrary>& curlLibraries() {
    static auto* const opened = new std::map<std::string, CurlLibrary>;
    return *opened;
}

// Null when the library cannot be opened or lacks a function: every request then fails as one
// without a network does. Every non-null answer is given back with closeCurl.
const CurlWeb::Api* openCurl(const std::string& library) {
    const std::lock_guard<std::mutex> lock(curlMutex());
    CurlLibrary& c = curlLibraries()[library];
    if (c.api) {
        ++c.users;
        return c.api.get();
    }
    if (c.failed) return nullptr;
    const std::set<std::string> before = mappedLibraries();
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        c.failed = true;
        return nullptr;
    }
    auto a = std::make_unique<CurlWeb::Api>();
    bool found = true;
    auto bind = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        found = found && fn;
    };
    bind(a->global_init, "curl_global_init");
    bind(a->global_cleanup, "curl_global_cleanup");
    bind(a->easy_init, "curl_easy_init");
    bind(a->easy_setopt, "curl_easy_setopt");
    bind(a->easy_getinfo, "curl_easy_getinfo");
    bind(a->easy_cleanup, "curl_easy_cleanup");
    bind(a->easy_strerror, "curl_easy_strerror");
    bind(a->multi_init, "curl_multi_init");
    bind(a->multi_add_handle, "curl_multi_add_handle");
    bind(a->multi_remove_handle, "curl_multi_remove_handle");
    bind(a->multi_perform, "curl_multi_perform");
    bind(a->multi_info_read, "curl_multi_info_read");
    bind(a->multi_cleanup, "curl_multi_cleanup");
    if (!found || a->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        dlclose(lib);
        c.failed = true;
        return nullptr;
    }
    c.handle = lib;
    c.api = std::move(a);
    c.users = 1;
    c.brought.clear();
    for (const std::string& path : mappedLibraries())
        if (!before.count(path)) c.brought.insert(path);
    // Their loading and start-up touched some 3 MB of their files' pages (OpenSSL's most), which a
    // plain request hardly runs again; the request at start-up comes as the first pages are built.
    letCleanPagesGo(c.brought);
    return c.api.get();
}

// The last user to give the library back closes it. `keep`: a transfer was dropped before it
// ended, so curl's name-lookup thread may still be running inside the library, which must then
// stay for the rest of the process.
void closeCurl(const std::string& library, bool keep) {
    const std::lock_guard<std::mutex> lock(curlMutex());
    auto it = curlLibraries().find(library);
    if (it == curlLibraries().end() || !it->second.api) return;
    CurlLibrary& c = it->second;
    c.pinned = c.pinned || keep;
    if (--c.users > 0 || c.pinned) return;
    c.api->global_cleanup();
    c.api.reset();
    dlclose(c.handle);
    c.handle = nullptr;
    // OpenSSL and p11-kit forbid their unloading and stay mapped, with over 3 MB of their pages
    // resident through play for one request at start-up.
    std::set<std::string> left;
    for (const std::string& path : mappedLibraries())
        if (c.brought.count(path)) left.insert(path);
    letCleanPagesGo(left);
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
    Storage::makeDirs(m_tempDir);
}

CurlWeb::~CurlWeb() {
    detach();
    closeLibrary();
}

std::string CurlWeb::libraryName() const { return m_library.empty() ? GD_CURL_SONAME : m_library; }

void CurlWeb::closeLibrary() {
    if (m_closeTimer) {
        if (Runtime* r = m_rt.get()) r->timers().cancel(m_closeTimer);
        m_closeTimer = {};
    }
    if (!m_api) return;
    for (auto& [id, req] : m_requests) {
        m_api->multi_remove_handle(static_cast<CURLM*>(m_multi), req->easy);
        m_api->easy_cleanup(req->easy);
        m_droppedTransfer = true;
    }
    m_requests.clear();
    if (m_multi) m_api->multi_cleanup(static_cast<CURLM*>(m_multi));
    m_multi = nullptr;
    m_api = nullptr;
    m_opened = false;
    closeCurl(libraryName(), m_droppedTransfer);
}

void CurlWeb::closeWhenIdle() {
    Runtime* r = m_rt.get();
    if (!r) {
        closeLibrary();
        return;
    }
    r->timers().cancel(m_closeTimer);
    m_closeTimer = r->timers().performWithDelay(kCloseAfterIdleMs, [this] {
        m_closeTimer = {};
        if (pending() == 0) closeLibrary();
    });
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
    return start(std::move(req), url);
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
    return start(std::move(req), url);
}

RequestId CurlWeb::start(std::unique_ptr<Request> req, const std::string& url) {
    req->id = m_nextId++;
    if (!m_opened) {
        m_opened = true;
        m_api = openCurl(libraryName());
        if (m_api) m_multi = m_api->multi_init();
    }
    if (m_multi) req->easy = m_api->easy_init();
    CURL* e = req->easy;
    if (!e) {
        // Answered as a request that found no network is.
        const char* why = "libcurl is not available";
        if (req->isDownload)
            m_ready[req->id] = [cb = std::move(req->onDownload), why] {
                if (cb) cb(DownloadResult{0, {}, why, WebFailure::network});
            };
        else
            m_ready[req->id] = [cb = std::move(req->onGet), why] {
                if (cb) cb(HttpResponse{0, {}, why, WebFailure::network});
            };
        return req->id;
    }
    m_api->easy_setopt(e, CURLOPT_URL, url.c_str());
    m_api->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    m_api->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    m_api->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    m_api->easy_setopt(e, CURLOPT_MAXREDIRS, m_limits.maxRedirects);
    m_api->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, m_limits.connectTimeoutMs);
    m_api->easy_setopt(e, CURLOPT_TIMEOUT_MS, m_limits.totalTimeoutMs);
    m_api->easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, m_limits.lowSpeedBytesPerSecond);
    m_api->easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, (m_limits.lowSpeedTimeMs + 999) / 1000));
    // A declared length over the cap is refused before any byte is read.
    m_api->easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(req->cap));
    // Signals are no way to time out a transfer in a program with other threads.
    m_api->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    m_api->easy_setopt(e, CURLOPT_USERAGENT, "Glimmerdew/1.0");
    if (!m_caFile.empty()) m_api->easy_setopt(e, CURLOPT_CAINFO, m_caFile.c_str());
    curl_write_callback onWrite = [](char* data, size_t size, size_t count, void* user) -> size_t {
        auto* r = static_cast<Request*>(user);
        const size_t len = size * count;
        if (r->body.size() + len > r->cap) {
            r->tooLarge = true;
            return 0;  // curl ends the transfer with a write error
        }
        r->body.append(data, len);
        return len;
    };
    m_api->easy_setopt(e, CURLOPT_WRITEFUNCTION, onWrite);
    m_api->easy_setopt(e, CURLOPT_WRITEDATA, req.get());
    m_api->easy_setopt(e, CURLOPT_ERRORBUFFER, req->errbuf);
    m_api->easy_setopt(e, CURLOPT_PRIVATE, req.get());
    const RequestId id = req->id;
    m_api->multi_add_handle(static_cast<CURLM*>(m_multi), e);
    m_requests[id] = std::move(req);
    return id;
}

void CurlWeb::cancel(RequestId id) {
    m_ready.erase(id);
    auto it = m_requests.find(id);
    if (it == m_requests.end()) return;
    m_droppedTransfer = true;
    m_api->multi_remove_handle(static_cast<CURLM*>(m_multi), it->second->easy);
    m_api->easy_cleanup(it->second->easy);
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
        curl_off_t connectedUs = 0, totalUs = 0;
        m_api->easy_getinfo(req.easy, CURLINFO_CONNECT_TIME_T, &connectedUs);
        m_api->easy_getinfo(req.easy, CURLINFO_TOTAL_TIME_T, &totalUs);
        // A little slack: curl checks its limits between polls, never exactly on time.
        if (totalUs / 1000 + 50 >= m_limits.totalTimeoutMs) return WebFailure::timeout;
        if (connectedUs == 0) return WebFailure::connectTimeout;
        return WebFailure::tooSlow;
    }
    default: return req.tooLarge ? WebFailure::tooLarge : WebFailure::network;
    }
}

void CurlWeb::finish(Request& req, int code) {
    long status = 0;
    std::string error;
    const WebFailure failure = classify(req, code);
    // The limit may have fired while the name was being looked up, whose thread curl leaves
    // running.
    if (code == CURLE_OPERATION_TIMEDOUT) m_droppedTransfer = true;
    if (code == CURLE_OK) {
        m_api->easy_getinfo(req.easy, CURLINFO_RESPONSE_CODE, &status);
    } else if (failure == WebFailure::tooLarge) {
        error = "answer larger than " + std::to_string(req.cap) + " bytes";
    } else {
        error = m_api->easy_strerror(CURLcode(code));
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
    std::optional<OutsidePicture> picture;
    if (r.error.empty() && status != 200) {
        r.error = "HTTP status " + std::to_string(status);
        r.failure = WebFailure::status;
    } else if (r.error.empty() && !(picture = outsidePicture(req.body))) {
        r.error = "not a PNG or JPEG picture of at most " + std::to_string(kMaxOutsidePictureSide) + " pixels a side";
        r.failure = WebFailure::notPicture;
    } else if (r.error.empty()) {
        const std::string path =
            m_tempDir + "/" + safeName(req.nameHint) + "-" + std::to_string(++m_fileCounter) + picture->ext;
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
    const bool wasBusy = pending() > 0;
    if (!m_requests.empty()) {
        int running = 0;
        m_api->multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = m_api->multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Request* req = nullptr;
            m_api->easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&req));
            const CURLcode code = msg->data.result;
            if (!req) continue;
            finish(*req, code);
            m_api->multi_remove_handle(multi, req->easy);
            m_api->easy_cleanup(req->easy);
            m_requests.erase(req->id);
        }
    }
    // A callback may cancel or start requests; only the answers ready now are delivered.
    std::vector<RequestId> ids;
    for (auto& [id, fn] : m_ready) ids.push_back(id);
    for (RequestId id : ids) {
        auto it = m_ready.find(id);
        if (it == m_ready.end()) continue;
        auto fn = std::move(it->second);
        m_ready.erase(it);
        fn();
    }
    // Counted from the last answer (polls keep coming on frames that need none).
    if (wasBusy && m_api && pending() == 0) closeWhenIdle();
}

void CurlWeb::attach(Runtime& rt) {
    detach();
    m_rt = RuntimeLink(rt);
    // Answers are polled for while a request is out; idle, the loop may sleep.
    m_stepper = rt.addStepper([this](double) { poll(); }, [this] { return pending() > 0; });
}

void CurlWeb::detach() {
    if (Runtime* r = m_rt.get()) {
        r->removeStepper(m_stepper);
        r->timers().cancel(m_closeTimer);
    }
    m_closeTimer = {};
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
