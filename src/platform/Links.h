#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace pf {

// A message for the mail composer.
struct MailDef {
    std::vector<std::string> to;  // plain addresses ("name@host")
    std::string subject;
    std::string body;
    bool isBodyHtml = false;      // an HTML body is reduced to plain text
};

// Links that leave the game: store pages, web pages, the mail composer.
class Links {
public:
    virtual ~Links() = default;
    // Opens a web or store link with the system; false when it is refused (isOpenableUrl, after
    // a store link became its web page) or cannot be started. Mail goes through openMail only.
    virtual bool openUrl(const std::string& url) = 0;
    // Opens the mail composer with a ready message; false when refused or not started.
    virtual bool openMail(const MailDef& mail) = 0;
};

// The schemes the game builds: http, https, itms-apps, market, mailto.
bool isAllowedScheme(const std::string& url);
// A link that may be handed to the system: an allowed scheme, at most 2048 characters, no
// blanks, control characters, non-ASCII bytes or shell metacharacters, no leading '-', and
// every '%' followed by two hex digits.
bool isSafeLink(const std::string& url);
// A web link openUrl may hand to the system: a safe link (above) of http or https whose
// authority is a plain host name with an optional port: no user info ("user:pw@"), no
// bracketed or numeric address unless allowAddressHosts named it (the settings file's servers).
bool isOpenableUrl(const std::string& url);
// The numeric hosts (e.g. "127.0.0.1") that isOpenableUrl accepts; replaces the list.
void allowAddressHosts(std::vector<std::string> hosts);
// The desktop stand-in of a phone store link: itms-apps:// becomes https:// on the same host
// and path, market://details?... the Play store's web page. Other links come back unchanged.
std::string desktopStoreLink(const std::string& url);
// Percent-encodes everything but letters, digits and "-._~".
std::string percentEncode(const std::string& text);
// Plain text of a small HTML document: tags dropped, <br> and block ends as line breaks,
// the common entities decoded, head, script and style left out.
std::string htmlToText(const std::string& html);
// mailto: link of a message; the body is shortened (never the address) to stay within
// 2048 characters. Empty when an address is malformed.
std::string mailtoLink(const MailDef& mail);

// Opens links with xdg-open, started with an argument vector (never through a shell).
class DesktopLinks : public Links {
public:
    // `opener`: the program looked up on PATH.
    explicit DesktopLinks(std::string opener = "xdg-open") : m_opener(std::move(opener)) {}
    ~DesktopLinks() override;
    bool openUrl(const std::string& url) override;
    bool openMail(const MailDef& mail) override;
    // Phone store links become their web pages before opening (on by default).
    void setMapStoreLinks(bool on) { m_mapStore = on; }
    // Waits for every opener started so far (tests; openers usually end at once).
    void waitAll();

private:
    bool spawn(const std::string& url);
    void reap();
    std::string m_opener;
    bool m_mapStore = true;
    std::vector<pid_t> m_children;
};

// Records links instead of opening them.
class FakeLinks : public Links {
public:
    bool openUrl(const std::string& url) override;
    bool openMail(const MailDef& mail) override;
    std::vector<std::string> opened;  // accepted links, mail as its mailto: link
    std::vector<std::string> refused;
};

// Keeps the display from dimming or sleeping while the game runs (or lets it again). As a
// phone does for the app in front only, the screen saver is held off only while the game's
// window is in front: focused and not minimised (the runtime tells, see screenInFront).
void keepScreenAwake(bool on);
// Whether the game's window is in front; the runtime calls it as focus and minimising change.
void screenInFront(bool inFront);
// Whether the screen saver is held off now.
bool screenKeptAwake();
// Ends the app after the current frame (the runtime's quit), with an exit status.
void exitApp(int status = 0);

}  // namespace pf
