#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace pf {

using EventParams = std::map<std::string, std::string>;

// Usage analytics. Events logged before init are dropped, as the phone services do.
class Analytics {
public:
    virtual ~Analytics() = default;
    // Starts a session with the application key of this platform.
    virtual void init(const std::string& appKey) = 0;
    // Logs a named event with optional parameters.
    virtual void logEvent(const std::string& name, const EventParams& params = {}) = 0;
};

// Writes one JSON object a line to a log file of the platform (never the game's save file):
// {"time": seconds since the epoch, "session": n, "event": name, "params": {...}}; init writes
// {"time": ..., "session": n, "init": true}.
// The key itself is not written. A file past `maxBytes` moves aside to "<file>.1".
class JsonLinesAnalytics : public Analytics {
public:
    explicit JsonLinesAnalytics(std::string path, size_t maxBytes = 1 << 20)
        : m_path(std::move(path)), m_maxBytes(maxBytes) {}
    void init(const std::string& appKey) override;
    void logEvent(const std::string& name, const EventParams& params = {}) override;
    const std::string& path() const { return m_path; }

private:
    void write(const std::string& line);
    std::string m_path;
    size_t m_maxBytes;
    bool m_started = false;
    long long m_session = 0;
};

// Records calls for tests.
class FakeAnalytics : public Analytics {
public:
    struct Event {
        std::string name;
        EventParams params;
    };
    void init(const std::string& appKey) override { keys.push_back(appKey); }
    void logEvent(const std::string& name, const EventParams& params = {}) override {
        events.push_back({name, params});
    }
    // Names of the logged events, in order.
    std::vector<std::string> names() const;
    std::vector<std::string> keys;
    std::vector<Event> events;
};

}  // namespace pf
