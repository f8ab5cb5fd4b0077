/*
 * Works out a game's per-user folders from environment variables, moves an older folder to its new
 * place, and guards files with a kernel lock. File system errors come back mostly as error codes,
 * turned into a usable answer: an empty path, the old folder, or "not held elsewhere".
 */
#include "platform/DesktopFolders.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace pf {

namespace fs = std::filesystem;

namespace {

std::string absoluteOr(const char* value, const std::string& fallback) {
    if (value && value[0] == '/') return value;
    return fallback;
}

bool holdsSomething(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir, ec) && !fs::is_empty(dir, ec) && !ec;
}

}  // namespace

DesktopFolders desktopFolders(const std::string& app, const std::function<const char*(const char*)>& getenv) {
    const char* home = getenv("HOME");
    // A relative HOME counts as none. With HOME=/home/u, no XDG variables and app "game", data
    // becomes /home/u/.local/share/game.
    const std::string h = home && home[0] == '/' ? home : "";
    DesktopFolders f;
    const std::string data = absoluteOr(getenv("XDG_DATA_HOME"), h.empty() ? "" : h + "/.local/share");
    const std::string state = absoluteOr(getenv("XDG_STATE_HOME"), h.empty() ? "" : h + "/.local/state");
    if (!data.empty()) f.data = data + "/" + app;
    if (!state.empty()) f.state = state + "/" + app;
    return f;
}

std::string adoptEarlierFolder(const std::string& from, const std::string& to) {
    std::error_code ec;
    // Nothing to move, or a target already in use, which is never merged into or overwritten.
    if (from.empty() || to.empty() || !holdsSomething(from) || holdsSomething(to)) return to;
    fs::create_directories(fs::path(to).parent_path(), ec);
    fs::remove(to, ec);  // an empty folder left by an earlier start
    if (!fs::exists(to, ec)) {
        fs::rename(from, to, ec);
        if (!ec) return to;
    }
    // Another file system: copy beside the target, then move the copy into place in one step,
    // so a crash leaves either no new folder or a whole one.
    const fs::path staging = to + ".moving-" + std::to_string(::getpid());
    fs::remove_all(staging, ec);
    ec.clear();
    fs::copy(from, staging, fs::copy_options::recursive, ec);
    if (!ec && !fs::exists(to)) fs::rename(staging, to, ec);
    // A staging folder still here means the target appeared or could not be cleared, so the copy
    // is dropped and the old folder stays in use.
    if (ec || fs::exists(staging)) {
        fs::remove_all(staging, ec);
        return from;
    }
    // Removed only once the target is whole; leftovers do no harm, as a filled target wins next
    // time.
    fs::remove_all(from, ec);
    return to;
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}

bool InstanceLock::heldElsewhere(const std::string& path) {
    // A second open in this process would clash with its own lock.
    if (m_fd >= 0) return false;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may change errno.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy;
    }
    // The lock lasts as long as this descriptor stays open.
    m_fd = fd;
    return false;
}

}  // namespace pf
