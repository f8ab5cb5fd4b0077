/*
 * Keeps the save file as one JSON object in memory and moves values between it, the flags of the
 * attached settings record and the two game records. Loading decodes the file into that image
 * first, then lets the account and progress records and the flags read their members through
 * get(). Saving runs the other way: flags and records are put into the image with store(), and
 * only then is the image serialised and the file replaced. The savefile readers sit between raw
 * JSON and typed fields, turning a value of the wrong kind into "absent" so that the caller's
 * default applies.
 */
#include "state/DBManager.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>

#include "core/consts.h"
#include "platform/Runtime.h"
#include "state/character.h"
#include "state/user.h"

SaveStore DBManager;

namespace savefile {

std::optional<bool> asBool(const std::optional<pf::Json>& v) {
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// Fractions round to the nearest whole number, halves away from zero, so 2.5 reads as 3.
std::optional<int64_t> asInt(const std::optional<pf::Json>& v) {
    if (!v || !v->is_number()) return std::nullopt;
    // The unsigned test comes first because is_number_integer is also true for unsigned values,
    // and reading one above INT64_MAX as signed would wrap to a negative number.
    if (v->is_number_unsigned()) {
        const uint64_t u = v->get<uint64_t>();
        if (u > uint64_t(INT64_MAX)) return std::nullopt;
        return int64_t(u);
    }
    if (v->is_number_integer()) return v->get<int64_t>();
    double d = v->get<double>();
    // llround has no defined result for infinities, NaN or values beyond 64 bits. The bound also
    // stays under 2^53, up to which a double holds every whole number exactly.
    if (!std::isfinite(d) || std::fabs(d) > 9e15) return std::nullopt;
    return int64_t(std::llround(d));
}

// Both ends are inclusive, and an outside value is rejected rather than clamped: 11 in [0, 10]
// gives nothing, not 10.
std::optional<int64_t> asIntIn(const std::optional<pf::Json>& v, int64_t lo, int64_t hi) {
    auto n = asInt(v);
    if (!n || *n < lo || *n > hi) return std::nullopt;
    return n;
}

std::optional<double> asNumber(const std::optional<pf::Json>& v) {
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<std::string> asString(const std::optional<pf::Json>& v) {
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<pf::Json> asObject(const std::optional<pf::Json>& v) {
    if (!v) return std::nullopt;
    if (v->is_object()) return *v;
    if (v->is_array() && v->empty()) return pf::Json::object();
    return std::nullopt;
}

std::optional<pf::Json> asArray(const std::optional<pf::Json>& v) {
    if (!v) return std::nullopt;
    if (v->is_array()) return *v;
    if (v->is_object() && v->empty()) return pf::Json::array();
    return std::nullopt;
}

}  // namespace savefile

void SaveStore::attach(SavedSettings& settings, const bool* debug) {
    m_settings = &settings;
    m_debug = debug;
}

std::string SaveStore::filePath() const {
    if (!m_path.empty()) return m_path;
    const std::string name = consts.dbName + ".json";
    if (pf::Runtime* rt = pf::Runtime::current())
        return rt->storage().path(name, pf::Folder::Documents);
    // With no runtime running, the bare name resolves against the working directory.
    return name;
}

void SaveStore::loadGame() {
    SavedSettings& s = *m_settings;
    std::optional<pf::Json> file = pf::Storage::readJson(filePath());
    // A file that decodes to something other than an object also starts an empty image. The image
    // is an object from here on, which get, store and saveGame need in order to act.
    s.db = file && file->is_object() ? std::move(*file) : pf::Json::object();

    // The account goes first because character.Load asks user.getLives() for the default and the
    // cap of the lives.
    user.Load();
    character.Load();

    using namespace savefile;
    s.isFirstTime = asBool(get("isFirstTime")).value_or(true);
    s.roomTutorialViewed = asBool(get("roomTutorialViewed")).value_or(false);
    s.puzzleTutorialViewed = asBool(get("puzzleTutorialViewed")).value_or(false);
    s.seqMode = int(asInt(get("seqMode")).value_or(Consts::DefaultSeqMode));
    s.showNumbers = asBool(get("showNumbers")).value_or(false);
    s.promoShown = asObject(get("promoShown")).value_or(pf::Json::object());
    s.askReviewResponse = int(asInt(get("askReviewResponse")).value_or(Consts::reviewResponse.None));

    // Prints the image, so a flag missing from the file does not show up here although its default
    // is already in use.
    if (debug()) std::fprintf(stderr, "DB:%s", dump(s.db).c_str());
}

void SaveStore::saveGame() {
    SavedSettings& s = *m_settings;
    // A null image means nothing was loaded yet; writing now would replace the player's file with
    // defaults.
    if (!s.db.is_object()) return;

    store("isFirstTime", s.isFirstTime);
    store("roomTutorialViewed", s.roomTutorialViewed);
    store("puzzleTutorialViewed", s.puzzleTutorialViewed);
    store("promoShown", s.promoShown);
    store("askReviewResponse", s.askReviewResponse);
    store("seqMode", s.seqMode);
    store("showNumbers", s.showNumbers);
    character.Save();
    user.Save();

    // Written through a temporary file and a rename: a crash or a full disk in the middle of
    // a save leaves the previous file whole instead of an empty or cut-off one.
    const std::string text = s.db.dump(-1, ' ', false, pf::Json::error_handler_t::replace);
    // The replace handler turns invalid UTF-8 in a string into the replacement character, where
    // the default handler would throw and abandon the save.
    if (pf::Storage::atomicReplace(filePath(), text)) return;
    // errno is read straight away, before another library call can overwrite it.
    const std::string why = std::strerror(errno);
    if (m_onSaveFailed) m_onSaveFailed(why);
}

void SaveStore::store(const std::string& key, std::optional<pf::Json> value) {
    pf::Json& db = m_settings->db;
    if (!db.is_object()) return;
    if (!value || value->is_null())
        db.erase(key);
    else
        db[key] = std::move(*value);
}

std::optional<pf::Json> SaveStore::get(const std::string& key) const {
    const pf::Json& db = m_settings->db;
    if (!db.is_object()) return std::nullopt;
    auto it = db.find(key);
    if (it == db.end() || it->is_null()) return std::nullopt;
    return *it;
}

// Nested values are indented by two more spaces and array elements are numbered from 1, so
// {"a":[5,6]} prints "a:", then "  1: 5", then "  2: 6". Scalars inside a container are printed
// with indent 0 because their key already carries the padding.
std::string SaveStore::dump(const pf::Json& value, int indent) {
    const std::string pad(size_t(std::max(indent, 0)), ' ');
    if (value.is_boolean()) return std::string(value.get<bool>() ? "true" : "false") + "\n";
    if (value.is_string()) return pad + value.get<std::string>() + "\n";
    if (value.is_number()) return pad + value.dump() + "\n";
    if (!value.is_structured()) return pad + "\n";
    std::string out;
    size_t index = 1;
    for (auto it = value.begin(); it != value.end(); ++it, ++index) {
        const std::string key = value.is_object() ? it.key() : std::to_string(index);
        if (it->is_structured())
            out += pad + key + ":\n" + dump(*it, indent + 2);
        else
            out += pad + key + ": " + dump(*it, 0);
    }
    return out;
}
