#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace synth {

// A recipe is plain text: one statement a line, "keyword positional... key=value...".
// '#' starts a comment; "include FILE" splices another file, relative to the including one.
class RecipeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Line {
public:
    std::string where;  // "file:line", prefixed to every error about this line
    std::string keyword;
    std::vector<std::string> args;

    bool has(const std::string& key) const { return m_opts.count(key) != 0; }
    double num(const std::string& key, double fallback) const;
    std::string text(const std::string& key, const std::string& fallback) const;
    // Frequencies may be given as note names ("C#5") or in Hz.
    double hz(const std::string& key, double fallback) const;
    const std::string& arg(size_t i) const;
    double argNum(size_t i) const;

    // A misspelt option would otherwise be ignored silently and change the sound.
    void rejectUnused() const;
    [[noreturn]] void fail(const std::string& message) const;

    void setOption(const std::string& key, const std::string& value) { m_opts[key] = value; }

private:
    std::map<std::string, std::string> m_opts;
    mutable std::set<std::string> m_used;
};

std::vector<Line> readRecipe(const std::filesystem::path& file);
std::vector<Line> parseRecipeText(const std::string& text, const std::string& name,
                                  const std::filesystem::path& baseDir);

}  // namespace synth
