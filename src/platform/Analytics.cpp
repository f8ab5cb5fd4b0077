/*
 * Appends session and event records as JSON lines to a log, moving the file aside when the next
 * line would pass its size limit. Events are dropped until init() has been given a non-empty key,
 * and both kinds of record go through the same write step.
 */
#include "platform/Analytics.h"

#include <filesystem>
#include <fstream>

#include "platform/Storage.h"

namespace pf {

void JsonLinesAnalytics::init(const std::string& appKey) {
    if (appKey.empty()) return;  // no key, no session: the services refuse to start
    m_started = true;
    m_session = wallClockSeconds();
    write(Json{{"time", wallClockSeconds()}, {"session", m_session}, {"init", true}}.dump());
}

void JsonLinesAnalytics::logEvent(const std::string& name, const EventParams& params) {
    if (!m_started || name.empty()) return;
    Json line{{"time", wallClockSeconds()}, {"session", m_session}, {"event", name}};
    if (!params.empty()) line["params"] = params;
    // Replacement characters keep a stray byte in a text from losing the whole line.
    write(line.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void JsonLinesAnalytics::write(const std::string& line) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p(m_path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    // The 1 is the newline: with a limit of 1000, a 950-byte file still takes a 49-byte line but
    // moves aside for 50.
    if (fs::exists(p, ec) && fs::file_size(p, ec) + line.size() + 1 > m_maxBytes)
        fs::rename(p, m_path + ".1", ec);
    std::ofstream out(m_path, std::ios::app | std::ios::binary);
    out << line << '\n';
}

std::vector<std::string> FakeAnalytics::names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
}

}  // namespace pf
