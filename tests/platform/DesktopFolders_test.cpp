#include "platform/DesktopFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

class Scratch {
public:
    explicit Scratch(fs::path root) : dir(root / ("gd-folders-" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
    fs::path dir;
};

}  // namespace

TEST(DesktopFolders, FollowTheBaseDirectoriesWithTheirDefaults) {
    const struct {
        std::map<std::string, std::string> env;
        const char* data;
        const char* state;
    } cases[] = {
        {{{"HOME", "/home/ann"}}, "/home/ann/.local/share/glimmerdew", "/home/ann/.local/state/glimmerdew"},
        {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}}, "/d/glimmerdew", "/s/glimmerdew"},
        // Empty and relative values are to be ignored, as the base directory rules say.
        {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", "rel/state"}},
         "/home/ann/.local/share/glimmerdew", "/home/ann/.local/state/glimmerdew"},
        {{{"XDG_DATA_HOME", "/d"}}, "/d/glimmerdew", ""},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        const auto f = pf::desktopFolders("glimmerdew", [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(f.data, c.data);
        EXPECT_EQ(f.state, c.state);
    }
}

TEST(DesktopFolders, AnEarlierSaveMovesOverOnceWithEverythingInIt) {
    Scratch s(fs::temp_directory_path());
    const fs::path from = s.dir / "radededidodoze/glimmerdew", to = s.dir / "glimmerdew";
    put(from / "glimmerdewDB.json", R"({"characterLives":3})");
    put(from / "platform/leaderboards.json", "{}");
    EXPECT_EQ(pf::adoptEarlierFolder(from.string(), to.string()), to.string());
    EXPECT_EQ(slurp(to / "glimmerdewDB.json"), R"({"characterLives":3})");
    EXPECT_TRUE(fs::exists(to / "platform/leaderboards.json"));
    EXPECT_FALSE(fs::exists(from));

    // A later start finds the new folder in use and an old one (made again by something else)
    // is left alone: the newer progress is never overwritten.
    put(from / "glimmerdewDB.json", R"({"characterLives":8})");
    EXPECT_EQ(pf::adoptEarlierFolder(from.string(), to.string()), to.string());
    EXPECT_EQ(slurp(to / "glimmerdewDB.json"), R"({"characterLives":3})");
    EXPECT_TRUE(fs::exists(from / "glimmerdewDB.json"));
}

TEST(DesktopFolders, NothingToMoveLeavesTheNewFolder) {
    Scratch s(fs::temp_directory_path());
    const fs::path to = s.dir / "glimmerdew";
    EXPECT_EQ(pf::adoptEarlierFolder((s.dir / "missing").string(), to.string()), to.string());
    fs::create_directories(s.dir / "empty");
    EXPECT_EQ(pf::adoptEarlierFolder((s.dir / "empty").string(), to.string()), to.string());
    EXPECT_TRUE(fs::exists(s.dir / "empty"));
}

// Across file systems the folder is copied, then moved into place whole.
TEST(DesktopFolders, AMoveAcrossFileSystemsCopiesThenRemovesTheOld) {
    struct stat a {}, b {};
    if (::stat("/dev/shm", &a) != 0 || ::stat(fs::temp_directory_path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system than the temporary folder";
    Scratch src("/dev/shm");
    Scratch dst(fs::temp_directory_path());
    const fs::path from = src.dir / "old", to = dst.dir / "glimmerdew";
    put(from / "glimmerdewDB.json", "saved");
    put(from / "logs/analytics.jsonl", "{}\n");
    EXPECT_EQ(pf::adoptEarlierFolder(from.string(), to.string()), to.string());
    EXPECT_EQ(slurp(to / "glimmerdewDB.json"), "saved");
    EXPECT_TRUE(fs::exists(to / "logs/analytics.jsonl"));
    EXPECT_FALSE(fs::exists(from));
    for (const auto& e : fs::directory_iterator(dst.dir))
        EXPECT_EQ(e.path().filename(), "glimmerdew") << "staging folder left behind: " << e.path();
}

// A second game started on the same files, in another process or this one, is refused until the
// first one ends; a lock in another folder is another game's, and a lock file that cannot be made
// keeps nobody out.
TEST(InstanceLock, OneHolderAtATimePerFolder) {
    Scratch s(fs::temp_directory_path());
    const std::string path = (s.dir / "data" / "instance.lock").string();
    auto otherProcessIsKeptOut = [&path] {
        const pid_t child = ::fork();
        if (child == 0) {
            pf::InstanceLock l;
            ::_exit(l.heldElsewhere(path) ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };
    {
        pf::InstanceLock first;
        ASSERT_FALSE(first.heldElsewhere(path));
        ASSERT_TRUE(first.held()) << "made with its folder";
        EXPECT_FALSE(first.heldElsewhere(path)) << "taking it again keeps it";
        pf::InstanceLock second;
        EXPECT_TRUE(second.heldElsewhere(path));
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(otherProcessIsKeptOut());
        pf::InstanceLock elsewhere;
        EXPECT_FALSE(elsewhere.heldElsewhere((s.dir / "other" / "instance.lock").string()));
        EXPECT_TRUE(elsewhere.held());
    }
    EXPECT_FALSE(otherProcessIsKeptOut()) << "free once the first has ended";

    put(s.dir / "a-file", "not a folder");
    pf::InstanceLock nowhere;
    EXPECT_FALSE(nowhere.heldElsewhere((s.dir / "a-file" / "instance.lock").string()))
        << "no lock file can be made there: the game starts anyway";
    EXPECT_FALSE(nowhere.held());
}
