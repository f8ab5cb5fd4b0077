#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/Storage.h"

namespace pf {

// Ids and keys that belong to a deployment, not to the code: one JSON file, each value
// overridable by an environment variable. Nothing is compiled in.
class Settings {
public:
    using EnvLookup = std::function<const char*(const char*)>;

    Settings() = default;
    explicit Settings(Json root) : m_root(std::move(root)) {}
    // The file's JSON object; an empty set when it is missing or not a JSON object.
    static Settings load(const std::string& path);

    // The value at a dotted key ("flurryIds.ipad") as text (numbers and booleans in JSON
    // form); the environment variable `envVar`, when set and not empty, wins over the file.
    std::optional<std::string> get(const std::string& key, const std::string& envVar = "") const;
    std::string get(const std::string& key, const std::string& envVar, const std::string& fallback) const;
    // Stands in for getenv (tests); null restores it.
    void setEnvironment(EnvLookup lookup) { m_env = std::move(lookup); }
    const Json& root() const { return m_root; }

private:
    Json m_root = Json::object();
    EnvLookup m_env;
};

}  // namespace pf
