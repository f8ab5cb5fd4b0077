#include "platform/Links.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A recording xdg-open placed first on PATH: each run appends its argument count and arguments.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("gd-links-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_log = m_dir / "argv.log";
        const fs::path script = m_dir / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf 'argc=%s\\n' \"$#\" >> '" << m_log.string()
                              << "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << m_log.string() << "'; done\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* old = std::getenv("PATH");
        m_oldPath = old ? old : "";
        setenv("PATH", (m_dir.string() + ":" + m_oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", m_oldPath.c_str(), 1);
        fs::remove_all(m_dir);
    }
    std::string log() const {
        std::ifstream in(m_log);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path m_dir, m_log;
    std::string m_oldPath;
};

}  // namespace

TEST(Links, OnlySafeLinksOfTheGamesSchemesPass) {
    const struct {
        std::string url;
        bool safe;
    } cases[] = {
        {"https://play.google.com/store/apps/details?id=com.radededidodoze.glimmerdew", true},
        {"http://www.amazon.com/gp/mas/dl/android?p=com.radededidodoze.glimmerdew", true},
        {"itms-apps://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=684213957", true},
        {"market://details?id=com.radededidodoze.glimmerdew", true},
        {"mailto:support@glimmerdew.example?subject=Hi%20there", true},
        {"HTTPS://EXAMPLE.COM/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"https://example.com/;rm -rf ~", false},
        {"https://example.com/$(id)", false},
        {"https://example.com/`id`", false},
        {"https://example.com/a|b", false},
        {"https://example.com/a'b", false},
        {"https://example.com/a\"b", false},
        {"https://example.com/a b", false},
        {"https://example.com/a\nb", false},
        {"https://example.com/a\tb", false},
        {std::string("https://example.com/a\0b", 23), false},
        {"https://example.com/\xc3\xa9", false},
        {"https://example.com/%zz", false},
        {"https://example.com/%4", false},
        {"-https://example.com/", false},
        {"--help", false},
        {"https:///etc/passwd", false},
        {"https:", false},
        {"", false},
        {"https://example.com/" + std::string(2028, 'a'), true},
        {"https://example.com/" + std::string(2029, 'a'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(pf::isSafeLink(c.url), c.safe) << c.url;
}

TEST(Links, OnlyWebLinksToPlainHostsGoThroughOpenUrl) {
    pf::allowAddressHosts({"127.0.0.1"});
    const struct {
        const char* url;
        bool open;
    } cases[] = {
        {"https://play.google.com/store/apps/details?id=com.radededidodoze.glimmerdew", true},
        {"http://www.amazon.com:8080/gp/mas/dl/android?p=x", true},
        {"http://127.0.0.1:8080/data/promo.html", true},  // named by the settings file
        {"mailto:support@glimmerdew.example?attach=/home/me/.ssh/id_rsa", false},
        {"mailto:x@y.org", false},
        {"http://-oProxyCommand=touch%20pwned/x", false},
        {"https://user:password@example.com/", false},
        {"https://example.com@evil.example/", false},
        {"http://[::1]/", false},
        {"http://[fe80::1]:80/", false},
        {"http://10.0.0.1/admin", false},
        {"http://2130706433/", false},
        {"http://0x7f.1/", false},
        {"http://192.168.1.1./", false},
        {"http://example.com:99999/", false},
        {"http://example.com:/", false},
        {"http://.example.com/", false},
        {"market://details?id=com.a.b", false},  // a store link becomes its web page first
    };
    for (const auto& c : cases) EXPECT_EQ(pf::isOpenableUrl(c.url), c.open) << c.url;

    pf::FakeLinks links;
    EXPECT_TRUE(links.openUrl("market://details?id=com.a.b")) << "opened as its web page";
    EXPECT_TRUE(links.openUrl("itms-apps://itunes.apple.com/app/id684213957"));
    for (const auto& c : cases) {
        if (!c.open && std::string(c.url).rfind("market:", 0) != 0) {
            EXPECT_FALSE(links.openUrl(c.url)) << c.url;
        }
    }
    pf::allowAddressHosts({});
    EXPECT_FALSE(pf::isOpenableUrl("http://127.0.0.1:8080/data/promo.html")) << "only while named";
}

TEST(Links, PhoneStoreLinksBecomeWebPages) {
    EXPECT_EQ(pf::desktopStoreLink("itms-apps://itunes.apple.com/app/id684213957"),
              "https://itunes.apple.com/app/id684213957");
    EXPECT_EQ(pf::desktopStoreLink("market://details?id=com.a.b"), "https://play.google.com/store/apps/details?id=com.a.b");
    EXPECT_EQ(pf::desktopStoreLink("https://x.org/a"), "https://x.org/a");
}

TEST(Links, HtmlMailBodiesBecomePlainText) {
    const std::string html =
        "<html><head><title>t</title><style>div{}</style></head><body><div>Describe the problem:</div>"
        "<br><br/><BR><br><div>App version: 1.0.2</div><div>Device: A &amp; B &lt;3&gt; &#233;</div></body></html>";
    EXPECT_EQ(pf::htmlToText(html), "Describe the problem:\n\n\n\n\nApp version: 1.0.2\nDevice: A & B <3> \xc3\xa9");
}

TEST(Links, MailtoLinksAreEncodedAndStayShort) {
    pf::MailDef mail;
    mail.to = {"support@glimmerdew.example"};
    mail.subject = "Feedback: Glimmerdew";
    mail.body = "<div>Line & one</div><br>x=1?";
    mail.isBodyHtml = true;
    const std::string link = pf::mailtoLink(mail);
    EXPECT_EQ(link, "mailto:support@glimmerdew.example?subject=Feedback%3A%20Glimmerdew&body=Line%20%26%20one%0A%0Ax%3D1%3F");
    EXPECT_TRUE(pf::isSafeLink(link));

    mail.body.assign(3000, 'z');
    mail.body.append("\xc3\xa9");
    mail.isBodyHtml = false;
    const std::string longLink = pf::mailtoLink(mail);
    EXPECT_LE(longLink.size(), 2048u);
    EXPECT_TRUE(pf::isSafeLink(longLink));

    for (const char* bad : {"a@b", "-x@y.org", "a b@c.org", "a@b.org?cc=evil@x.org", "a@b.org&body=x", "@b.org", "a@@b.org"}) {
        mail.to = {bad};
        EXPECT_EQ(pf::mailtoLink(mail), "") << bad;
    }
}

TEST_F(FakeOpener, TheOpenerGetsTheLinkAsItsOnlyArgument) {
    pf::DesktopLinks links;
    ASSERT_TRUE(links.openUrl("https://example.com/page?a=1&b=2"));
    links.waitAll();
    ASSERT_TRUE(links.openUrl("market://details?id=com.a.b"));
    links.waitAll();
    pf::MailDef mail;
    mail.to = {"support@glimmerdew.example"};
    mail.subject = "Hi";
    ASSERT_TRUE(links.openMail(mail));
    links.waitAll();
    EXPECT_EQ(log(),
              "argc=1\nhttps://example.com/page?a=1&b=2\n"
              "argc=1\nhttps://play.google.com/store/apps/details?id=com.a.b\n"
              "argc=1\nmailto:support@glimmerdew.example?subject=Hi&body=\n");
}

TEST_F(FakeOpener, RefusedLinksNeverReachTheOpener) {
    pf::DesktopLinks links;
    for (const char* url : {"file:///etc/passwd", "https://example.com/;touch${IFS}pwned", "https://e.com/$(touch pwned)",
                            "-https://example.com", "https://example.com/a b", "javascript:x",
                            "mailto:x@y.org?attach=/etc/passwd", "http://-oProxyCommand=touch%20pwned/",
                            "https://u:p@example.com/", "http://[::1]/"})
        EXPECT_FALSE(links.openUrl(url)) << url;
    pf::MailDef mail;
    mail.to = {"x@y.org;rm"};
    EXPECT_FALSE(links.openMail(mail));
    links.waitAll();
    EXPECT_EQ(log(), "");
    EXPECT_FALSE(fs::exists(m_dir / "pwned"));
}

TEST(Links, AMissingOpenerIsAFailureNotACrash) {
    pf::DesktopLinks links("gd-no-such-opener-program");
    EXPECT_FALSE(links.openUrl("https://example.com/"));
}
