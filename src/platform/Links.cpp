/*
 * Checks web, store and mail links before an external opener program gets them, and holds the
 * screen saver and quit helpers. A web or store link goes through isSafeLink, then
 * desktopStoreLink, then isOpenableUrl, and only then to spawn; the second check judges the
 * address that will really be opened. A message goes through mailtoLink, where every part is
 * validated or percent-encoded, then isSafeLink and spawn. Started openers stay in a list of child
 * processes until reap or waitAll collects them. The allowed numeric hosts and the two screen
 * flags are shared by the whole process.
 */
#include "platform/Links.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/Runtime.h"

// POSIX leaves this declaration to the program; spawn passes it on so that the opener inherits the
// game's environment.
extern char** environ;

namespace pf {

namespace {

// Shared by isSafeLink, which refuses longer links, and mailtoLink, which shares the length out
// between addresses, subject and body.
constexpr size_t kMaxLink = 2048;

// Works byte by byte, so the result has the same length and offsets; htmlToText relies on that
// when it searches a lowered copy. The cast matters because tolower is undefined for negative char
// values.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The scheme before the first ':', lower-cased; empty when the link does not start with one.
std::string schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // A letter must come first; digits, '+', '-' and '.' count only after it, so "itms-apps:"
        // has a scheme and "1http:" has none.
        const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
    }
    return lower(url.substr(0, colon));
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Characters of a URL that no shell, and no shell-script opener, treats specially.
bool linkChar(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    // strchr also finds the string's terminator, so a NUL byte inside a link has to be excluded by
    // itself.
    return std::strchr("-._~:/?#[]@&+,=%", c) != nullptr && c != '\0';
}

// Accepts a narrow form of address: exactly one '@' with text on both sides, and a host with a dot
// inside it. No accepted character has a meaning in a mailto: link (',', '?', '&' and '%' fail),
// which lets mailtoLink insert addresses unencoded.
bool validAddress(const std::string& a) {
    const size_t at = a.find('@');
    if (at == 0 || at == std::string::npos || at + 1 >= a.size() || a.find('@', at + 1) != std::string::npos)
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(a[i]);
        if (i == at) continue;
        const bool local = i < at;
        if (std::isalnum(c) || c == '.' || c == '-' || (local && (c == '_' || c == '+'))) continue;
        return false;
    }
    const std::string host = a.substr(at + 1);
    return host.find('.') != std::string::npos && host.front() != '.' && host.back() != '.' &&
           host.front() != '-' && a.front() != '-';
}

// Length of a character by its first byte. A stray continuation byte or an invalid lead counts as
// 1, so encodeWithin moves forward on malformed text too.
size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

// Percent-encodes whole characters while the result fits in `budget` bytes.
std::string encodeWithin(const std::string& text, size_t budget) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string piece = percentEncode(text.substr(i, n));
        // Stopping before the piece keeps a character whole: "é" becomes "%C3%A9", six bytes, and
        // with five left it is dropped together with all that follows.
        if (out.size() + piece.size() > budget) break;
        out += piece;
        i += n;
    }
    return out;
}

// Appends a code point as UTF-8: 0xE9 gives the bytes C3 A9. Zero and values above 0x10FFFF add
// nothing, though decodeEntity still consumes their entity.
void appendUtf8(std::string& out, unsigned long cp) {
    if (cp == 0 || cp > 0x10FFFF) return;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Decodes one entity starting at html[i] == '&'; returns the characters consumed (0: none).
size_t decodeEntity(const std::string& html, size_t i, std::string& out) {
    const size_t semi = html.find(';', i);
    // The limit keeps a lone '&' from pairing with a distant ';'. It also keeps stoul below in
    // range: a name has at most 9 characters, so at most 7 hex or 8 decimal digits.
    if (semi == std::string::npos || semi - i > 10) return 0;
    const std::string name = html.substr(i + 1, semi - i - 1);
    static const struct { const char* name; const char* text; } named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    for (const auto& e : named)
        if (name == e.name) {
            out += e.text;
            return semi - i + 1;
        }
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [&](char c) {
                return hex ? isHex(c) : std::isdigit(static_cast<unsigned char>(c)) != 0;
            }))
            return 0;
        appendUtf8(out, std::stoul(digits, nullptr, hex ? 16 : 10));
        return semi - i + 1;
    }
    return 0;
}

std::vector<std::string>& addressHosts() {
    static std::vector<std::string> hosts;
    return hosts;
}

// A host that is an address rather than a name: its last label starts with a digit (no
// top-level domain does), which covers dotted, whole-number and hex forms alike.
bool isNumericHost(const std::string& host) {
    // The search starts one before the last character, so a trailing dot does not hide the last
    // label: "127.0.0.1." is still numeric. Without a dot the whole host is the label, as in
    // "0x7f000001".
    const size_t dot = host.find_last_of('.', host.size() > 1 ? host.size() - 2 : 0);
    const size_t start = dot == std::string::npos ? 0 : dot + 1;
    return start < host.size() && std::isdigit(static_cast<unsigned char>(host[start]));
}

}  // namespace

void allowAddressHosts(std::vector<std::string> hosts) {
    // isOpenableUrl compares with a lower-cased host that has lost its port, so entries match only
    // as bare hosts.
    for (auto& h : hosts) h = lower(h);
    addressHosts() = std::move(hosts);
}

bool isOpenableUrl(const std::string& url) {
    if (!isSafeLink(url)) return false;
    const std::string scheme = schemeOf(url);
    if (scheme != "http" && scheme != "https") return false;
    const size_t start = scheme.size() + 3;  // past "://", which isSafeLink made sure of
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const std::string authority = url.substr(start, end - start);
    if (authority.find_first_of("@[]") != std::string::npos) return false;
    std::string host = lower(authority);
    if (const size_t colon = host.find(':'); colon != std::string::npos) {
        const std::string port = host.substr(colon + 1);
        // At most five digits keeps stoi from overflowing; "99999" gets that far and fails the
        // range check.
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            std::stoi(port) > 65535)
            return false;
        host.resize(colon);
    }
    if (host.empty() || host.front() == '-' || host.front() == '.' || host.find("..") != std::string::npos) return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    if (!isNumericHost(host)) return true;
    const auto& allowed = addressHosts();
    return std::find(allowed.begin(), allowed.end(), host) != allowed.end();
}

bool isAllowedScheme(const std::string& url) {
    static const char* const allowed[] = {"http", "https", "itms-apps", "market", "mailto"};
    const std::string s = schemeOf(url);
    return std::any_of(std::begin(allowed), std::end(allowed), [&](const char* a) { return s == a; });
}

bool isSafeLink(const std::string& url) {
    if (url.empty() || url.size() > kMaxLink || url.front() == '-') return false;
    for (size_t i = 0; i < url.size(); ++i) {
        if (!linkChar(url[i])) return false;
        // Both digits must lie inside the string, so a link ending in "%4" is refused.
        if (url[i] == '%' && (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2]))) return false;
    }
    if (!isAllowedScheme(url)) return false;
    const std::string scheme = schemeOf(url);
    const std::string rest = url.substr(scheme.size() + 1);
    if (scheme == "mailto") return !rest.empty() && rest.front() != '/';
    // Every other scheme names a host (or, for market:, a page) after "//".
    return rest.size() > 2 && rest.compare(0, 2, "//") == 0 && rest[2] != '/';
}

std::string desktopStoreLink(const std::string& url) {
    const std::string scheme = schemeOf(url);
    if (scheme == "itms-apps") return "https" + url.substr(scheme.size());
    if (scheme == "market") {
        const std::string rest = url.substr(std::strlen("market://"));
        if (rest.compare(0, 6, "search") == 0) return "https://play.google.com/store/" + rest;
        return "https://play.google.com/store/apps/" + rest;
    }
    return url;
}

std::string percentEncode(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string htmlToText(const std::string& html) {
    std::string out;
    // A run of blanks is only remembered here and written as one space before the next visible
    // character, so none appears at the start or end of a line.
    bool pendingSpace = false;
    auto newline = [&] {
        out += '\n';
        pendingSpace = false;
    };
    for (size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            const size_t end = html.find('>', i);
            if (end == std::string::npos) break;
            std::string tag = lower(html.substr(i + 1, end - i - 1));
            const bool closing = !tag.empty() && tag[0] == '/';
            if (closing) tag.erase(0, 1);
            // Cuts off attributes and a self-closing slash, so "br/" and "br class=x" both become
            // "br".
            tag = tag.substr(0, tag.find_first_of(" \t\r\n/"));
            i = end + 1;
            if (!closing && (tag == "head" || tag == "script" || tag == "style")) {
                const size_t close = lower(html).find("</" + tag, i);
                if (close == std::string::npos) break;
                i = html.find('>', close);
                i = i == std::string::npos ? html.size() : i + 1;
            } else if (tag == "br") {
                newline();
            } else if (closing && (tag == "div" || tag == "p" || tag == "li" || tag == "tr" ||
                                   (tag.size() == 2 && tag[0] == 'h' && std::isdigit(static_cast<unsigned char>(tag[1]))))) {
                // Nested blocks that close together, as in "</p></div>", give one line break
                // rather than two.
                if (!out.empty() && out.back() != '\n') newline();
            }
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            pendingSpace = !out.empty() && out.back() != '\n';
            ++i;
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        if (c == '&') {
            // An entity that cannot be decoded consumes nothing, and its '&' is copied as plain
            // text.
            if (size_t n = decodeEntity(html, i, out)) {
                i += n;
                continue;
            }
        }
        out += c;
        ++i;
    }
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
    return out;
}

std::string mailtoLink(const MailDef& mail) {
    std::string link = "mailto:";
    for (size_t i = 0; i < mail.to.size(); ++i) {
        // The empty result fails isSafeLink, so openMail refuses the whole message for one bad
        // address.
        if (!validAddress(mail.to[i])) return {};
        link += (i ? "," : "") + mail.to[i];
    }
    if (link.size() > kMaxLink / 2) return {};
    link += "?subject=";
    link += encodeWithin(mail.subject, kMaxLink / 2 - link.size());
    link += "&body=";
    link += encodeWithin(mail.isBodyHtml ? htmlToText(mail.body) : mail.body, kMaxLink - link.size());
    return link;
}

DesktopLinks::~DesktopLinks() { reap(); }

bool DesktopLinks::openUrl(const std::string& url) {
    if (!isSafeLink(url)) return false;
    const std::string target = m_mapStore ? desktopStoreLink(url) : url;
    // mailto: passes isSafeLink but stops here, as does a store link when mapping is off.
    return isOpenableUrl(target) && spawn(target);
}

bool DesktopLinks::openMail(const MailDef& mail) {
    const std::string link = mailtoLink(mail);
    return isSafeLink(link) && spawn(link);
}

// True means the opener was started, not that it managed to open the link. Earlier openers that
// have ended are collected first, so they don't pile up as zombies.
bool DesktopLinks::spawn(const std::string& url) {
    reap();
    std::string prog = m_opener, arg = url;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    m_children.push_back(pid);
    return true;
}

void DesktopLinks::reap() {
    std::erase_if(m_children, [](pid_t pid) {
        int status = 0;
        // Zero means still running, so the entry stays. A collected child, or an error because it
        // is no longer ours, removes it.
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

void DesktopLinks::waitAll() {
    for (pid_t pid : m_children) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    m_children.clear();
}

bool FakeLinks::openUrl(const std::string& url) {
    // Applies the checks of DesktopLinks with store mapping on, but records the link as the caller
    // gave it.
    const bool ok = isSafeLink(url) && isOpenableUrl(desktopStoreLink(url));
    (ok ? opened : refused).push_back(url);
    return ok;
}

bool FakeLinks::openMail(const MailDef& mail) {
    const std::string link = mailtoLink(mail);
    const bool ok = isSafeLink(link);
    (ok ? opened : refused).push_back(link);
    return ok;
}

namespace {

bool g_awakeWanted = false;
// Starts true so that keepScreenAwake works before the first focus report.
bool g_inFront = true;

void applyScreenAwake() {
    if (screenKeptAwake())
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

}  // namespace

void keepScreenAwake(bool on) {
    g_awakeWanted = on;
    applyScreenAwake();
}

void screenInFront(bool inFront) {
    // Repeated reports of the same state don't reach SDL.
    if (g_inFront == inFront) return;
    g_inFront = inFront;
    applyScreenAwake();
}

bool screenKeptAwake() {
    return g_awakeWanted && g_inFront;
}

void exitApp(int status) {
    // Does nothing when no runtime is current.
    if (Runtime* rt = Runtime::current()) rt->quit(status);
}

}  // namespace pf
