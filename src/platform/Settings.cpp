/*
 * Looks up configuration text by dotted key, trying the environment first and then a JSON object
 * held in memory, so callers need not know which source supplied it.
 */
#include "platform/Settings.h"

#include <cstdlib>

namespace pf {

Settings Settings::load(const std::string& path) {
    auto json = Storage::readJson(path);
    return Settings(json && json->is_object() ? *json : Json::object());
}

std::optional<std::string> Settings::get(const std::string& key, const std::string& envVar) const {
    if (!envVar.empty()) {
        const char* v = m_env ? m_env(envVar.c_str()) : std::getenv(envVar.c_str());
        if (v && *v) return std::string(v);
    }
    const Json* node = &m_root;
    size_t start = 0;
    // Descends one level per dotted part: "a.b" finds "a" in the root, then "b" inside it.
    while (true) {
        const size_t dot = key.find('.', start);
        const std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!node->is_object()) return std::nullopt;
        auto it = node->find(part);
        if (it == node->end()) return std::nullopt;
        node = &*it;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Strings skip dump(), which would add quotes; 5 becomes "5", while null, arrays and objects
    // count as no value.
    if (node->is_string()) return node->get<std::string>();
    if (node->is_number() || node->is_boolean()) return node->dump();
    return std::nullopt;
}

std::string Settings::get(const std::string& key, const std::string& envVar, const std::string& fallback) const {
    return get(key, envVar).value_or(fallback);
}

}  // namespace pf
