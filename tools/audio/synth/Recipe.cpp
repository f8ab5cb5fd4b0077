/*
 * Splits recipe text into lines of a keyword, plain arguments and key=value options, and gives
 * typed access to them. parseInto does the splitting and pulls in included files, so callers see
 * one flat list in reading order. The accessors on Line convert values on demand and record which
 * options were read, which lets rejectUnused report the leftovers. Problems end in a RecipeError,
 * and those tied to a line carry its file name and number.
 */
#include "Recipe.h"

#include "Notes.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace synth {

namespace {

double parseNumber(const Line& line, const std::string& key, const std::string& value) {
    try {
        // std::stod stops quietly at the first character it cannot use, so "0.5s" would pass as
        // 0.5 without the length check. Its own exceptions are swallowed so that both cases end in
        // the same message below.
        size_t used = 0;
        double v = std::stod(value, &used);
        if (used == value.size()) return v;
    } catch (const std::exception&) {
    }
    line.fail("option '" + key + "' wants a number, got '" + value + "'");
}

void parseInto(const std::string& text, const std::string& name, const std::filesystem::path& baseDir,
               std::vector<Line>& out, int depth) {
    // Stops a file that includes itself, directly or through others, from recursing without end.
    // The top file is depth 0, so eight levels of includes are allowed.
    if (depth > 8) throw RecipeError(name + ": includes nested too deeply");
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // '#' opens a comment only at the start of a word: "G#5" is a note.
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(raw[i - 1])))) {
                raw.erase(i);
                break;
            }
        }
        std::istringstream words(raw);
        std::string word;
        Line line;
        line.where = name + ":" + std::to_string(number);
        while (words >> word) {
            if (line.keyword.empty()) {
                line.keyword = word;
            } else if (auto eq = word.find('='); eq != std::string::npos && eq > 0) {
                // Only the first '=' splits the word: "a=b=c" is option "a" with value "b=c". A
                // word starting with '=' has no key and becomes an argument.
                line.setOption(word.substr(0, eq), word.substr(eq + 1));
            } else {
                line.args.push_back(word);
            }
        }
        // Blank and comment-only lines are dropped here, after being counted, so reported line
        // numbers match the file.
        if (line.keyword.empty()) continue;
        if (line.keyword == "include") {
            if (line.args.size() != 1) line.fail("include wants one file name");
            auto path = baseDir / line.args[0];
            std::ifstream file(path);
            if (!file) line.fail("cannot read " + path.string());
            std::stringstream all;
            all << file.rdbuf();
            // The included lines land in `out` at the point of the include. Passing the parent
            // folder of the included file makes its own includes relative to it, not to the top
            // file.
            parseInto(all.str(), path.filename().string(), path.parent_path(), out, depth + 1);
            continue;
        }
        out.push_back(std::move(line));
    }
}

}  // namespace

double Line::num(const std::string& key, double fallback) const {
    auto it = m_opts.find(key);
    if (it == m_opts.end()) return fallback;
    // Recorded before parsing; a missing option returns the fallback without being recorded, as
    // there is nothing to reject.
    m_used.insert(key);
    return parseNumber(*this, key, it->second);
}

std::string Line::text(const std::string& key, const std::string& fallback) const {
    auto it = m_opts.find(key);
    if (it == m_opts.end()) return fallback;
    m_used.insert(key);
    return it->second;
}

double Line::hz(const std::string& key, double fallback) const {
    auto it = m_opts.find(key);
    if (it == m_opts.end()) return fallback;
    m_used.insert(key);
    const std::string& v = it->second;
    // A first letter from A to G in either case selects a note name, so "A4" gives 440 just as
    // "440" does. Such a value is not retried as a number if the note is bad.
    if (!v.empty() && ((v[0] >= 'A' && v[0] <= 'G') || (v[0] >= 'a' && v[0] <= 'g'))) {
        int midi = noteToMidi(v);
        if (midi < 0) fail("option '" + key + "': bad note name '" + v + "'");
        return midiToHz(midi);
    }
    return parseNumber(*this, key, v);
}

const std::string& Line::arg(size_t i) const {
    // Indices start at 0 but the message counts from 1.
    if (i >= args.size()) fail("'" + keyword + "' is missing argument " + std::to_string(i + 1));
    return args[i];
}

// Arguments have no key, so the keyword stands in for it in the error message.
double Line::argNum(size_t i) const { return parseNumber(*this, keyword, arg(i)); }

void Line::rejectUnused() const {
    // Call this once every option the statement knows has been read; one that was not asked for is
    // reported as unknown even if it is spelled correctly.
    for (const auto& [key, value] : m_opts)
        if (!m_used.count(key)) fail("unknown option '" + key + "' for '" + keyword + "'");
}

void Line::fail(const std::string& message) const { throw RecipeError(where + ": " + message); }

std::vector<Line> parseRecipeText(const std::string& text, const std::string& name,
                                  const std::filesystem::path& baseDir) {
    std::vector<Line> out;
    parseInto(text, name, baseDir, out, 0);
    return out;
}

std::vector<Line> readRecipe(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw RecipeError("cannot read " + file.string());
    std::stringstream all;
    all << in.rdbuf();
    // Messages show only the file's name, while its folder becomes the base for includes.
    return parseRecipeText(all.str(), file.filename().string(), file.parent_path());
}

}  // namespace synth
