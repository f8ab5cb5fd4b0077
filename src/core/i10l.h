#pragma once
// The texts the player sees, by key and language. Only English is present; a key the table
// lacks comes back as itself, so finished texts can be passed where a key is expected.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Storage.h"

// One argument of a format pattern: a whole number or a text.
class FormatArg {
public:
    FormatArg(long v) : m_text(std::to_string(v)) {}
    FormatArg(int v) : m_text(std::to_string(v)) {}
    FormatArg(long long v) : m_text(std::to_string(v)) {}
    FormatArg(std::string v) : m_text(std::move(v)) {}
    FormatArg(const char* v) : m_text(v ? v : "") {}
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

class StringTable {
public:
    StringTable();

    // Language code used for lookups: "en" until start-up hands over consts.currentLanguage
    // through useLanguage (the table is built before the platform facts are known).
    std::string currentLanguage = "en";
    void useLanguage(const std::string& language) { currentLanguage = language; }

    // The text under `key`; `key` itself when the table has no text there (a missing key, or a
    // key whose entry is a list or record).
    std::string getString(const std::string& key) const;
    // The entry under `key` as it stands: a text, a list or a record; `key` as a JSON text
    // when the table lacks it.
    pf::Json getValue(const std::string& key) const;
    // The texts of a list entry (empty when `key` is no list of texts).
    std::vector<std::string> getList(const std::string& key) const;
    // Entry n (from 1) of a list; empty when out of range.
    std::string getListItem(const std::string& key, int n) const;
    // A member of a record entry ("toys", "moreGames"); empty when absent.
    pf::Json getRecordItem(const std::string& key, const std::string& member) const;
    bool has(const std::string& key) const;
    // Every key of the table.
    std::vector<std::string> keys() const;

    // getString(key) used as a format pattern: each "%d", "%i" or "%s" takes the next argument
    // in order, "%%" is a percent sign; missing arguments leave nothing, extra ones are ignored.
    std::string format(const std::string& key, std::initializer_list<FormatArg> args) const;
    // The same on a pattern given directly.
    static std::string formatPattern(const std::string& pattern, std::initializer_list<FormatArg> args);

    // Name of a rank: "rankName" + n, ranks above the last named rank use its name.
    std::string rankName(int rank) const;

private:
    const pf::Json* entry(const std::string& key) const;
    pf::Json m_table;
};

extern StringTable i10l;
