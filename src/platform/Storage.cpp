/*
 * Provides file access, JSON decoding and the wall clock. Failures come back as false, an empty
 * optional or an empty string instead of filesystem exceptions. An instance holds only folder
 * paths; the file operations are static and take a path from the caller. readJson chains readFile
 * into parseJson, and a process-wide override can pin the clock.
 */
#include "platform/Storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pf {

void Storage::setFolders(std::string resourceDir, std::string documentsDir, std::string tempDir) {
    m_dirs[0] = std::move(resourceDir);
    m_dirs[1] = std::move(documentsDir);
    m_dirs[2] = std::move(tempDir);
    makeDirs(m_dirs[1]);
    makeDirs(m_dirs[2]);
}

const std::string& Storage::folder(Folder f) const { return m_dirs[int(f)]; }

std::string Storage::path(const std::string& name, Folder f) const {
    return folder(f) + "/" + name;
}

std::optional<std::string> Storage::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    // An empty file sets failbit on ss, not on in, so it yields an empty string, distinct from the
    // missing value of a failed open.
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

bool Storage::writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), std::streamsize(data.size()));
    // Output is buffered, so flushing before the test lets a late failure such as a full disk
    // reach the result.
    out.flush();
    return bool(out);
}

namespace {
// write() may take fewer bytes than asked: if it accepts 4 of 10, the loop sends the other 6 from
// p + 4. A call interrupted by a signal is retried.
bool writeAllFd(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}
}  // namespace

bool Storage::atomicReplace(const std::string& path, const std::string& data) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string tmpName = ".";
    tmpName += target.filename().string();
    tmpName += ".tmp";
    // The temp file sits beside the target because rename() cannot cross filesystems; "save.json"
    // goes through "./.save.json.tmp".
    const std::string tmp = (dir / tmpName).string();

    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The data must be on disk before the rename, or a crash could leave the final name pointing
    // at incomplete content.
    bool ok = writeAllFd(fd, data) && ::fsync(fd) == 0;
    // close() stands first so that the descriptor is released even when the write failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        const int why = errno;  // the caller reports the write's failure, not the clean-up's
        ::unlink(tmp.c_str());
        errno = why;
        return false;
    }
    // The rename is durable only once the folder entry itself reaches the disk.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool Storage::exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool Storage::removeFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

bool Storage::makeDirs(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories returns false for a folder that already exists, so success means that a
    // directory is there now.
    return std::filesystem::is_directory(path, ec);
}

std::string Storage::executableDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string Storage::findBesideExecutable(const std::vector<std::string>& candidates, const std::string& marker) {
    const std::filesystem::path base = executableDir();
    std::vector<std::string> paths;
    for (const auto& c : candidates) {
        const std::filesystem::path p(c);
        // With the program in /opt/game/bin, "../assets" becomes /opt/game/assets. If the
        // program's folder is unknown, a relative candidate stays relative to the working
        // directory.
        paths.push_back((p.is_absolute() || base.empty() ? p : (base / p).lexically_normal()).string());
    }
    for (const auto& p : paths)
        if (exists(p + "/" + marker)) return p;
    return paths.empty() ? std::string() : paths.front();
}

std::optional<Json> Storage::parseJson(const std::string& text) {
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // The text "null" is valid JSON and returns a null value; only text that fails to parse is
    // discarded.
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<Json> Storage::readJson(const std::string& path) {
    auto text = readFile(path);
    if (!text) return std::nullopt;
    return parseJson(*text);
}

namespace {
std::optional<int64_t>& wallOverride() {
    static std::optional<int64_t> v;
    return v;
}
}  // namespace

int64_t wallClockSeconds() {
    if (wallOverride()) return *wallOverride();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void setWallClockOverride(std::optional<int64_t> seconds) { wallOverride() = seconds; }

}  // namespace pf
