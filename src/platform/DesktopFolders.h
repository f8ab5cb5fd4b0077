#pragma once
// Where a desktop keeps a game's files: the XDG base directories, and the one-time move of a
// save from the folder earlier versions used.
#include <functional>
#include <string>

namespace pf {

struct DesktopFolders {
    std::string data;   // save file and the player's other files: $XDG_DATA_HOME/<app>
    std::string state;  // logs: $XDG_STATE_HOME/<app>
};

// The folders for `app`, from the environment as `getenv` reads it; the XDG defaults under
// $HOME when a variable is unset, empty or not absolute. Empty fields when there is no home.
DesktopFolders desktopFolders(const std::string& app,
                              const std::function<const char*(const char*)>& getenv);

// Moves the folder `from` to `to` when `to` holds nothing yet and `from` holds something: one
// rename where both are on one file system, else a copy into a staging folder renamed into
// place before `from` is removed. Returns the folder that holds the player's files afterwards:
// `to`, or `from` when the move could not be finished (then `from` is as it was).
std::string adoptEarlierFolder(const std::string& from, const std::string& to);

// Held by the one game that plays in a window on the player's files: a second start would play
// on the same save and, saving, overwrite the first one's progress. The lock file stays; the
// kernel lets go of the lock when the process ends, however it ends.
class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();
    // Takes the lock on the file at `path` (made, with its folders, when missing). True only
    // when another process holds it: a file that cannot be made (a read-only home) guards
    // nothing and must not keep the game from starting.
    bool heldElsewhere(const std::string& path);
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

}  // namespace pf
