/*
 * Maps host paths, with drive letters and either slash, to POSIX paths and asks the real file
 * system about them. A locator keeps both forms, set together by SetPathUTF16; the file calls work
 * on the POSIX form through RequirePath, which raises when no path is set. Free-space queries lay
 * a mounted volume's scripted figures over those of statvfs. Bad paths raise an XError, except in
 * GetFreeSpaceUNCPath, which answers false.
 */
#include "core/FileLocator.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/Volumes.h"
#include "core/XError.h"
#include "qelsim/Files.h"

#include "sim/Recorder.h"
#include "sim/Utf.h"
#include "sim/VolumeTable.h"

namespace {

// Files whose delete succeeds but leaves them in place (held open elsewhere).
qelsim::detail::Scripted<std::set<std::string>> g_heldFiles{{}};

bool IsHeld(const std::string& posixPath) {
    return g_heldFiles.With([&](auto& held) { return held.count(posixPath) != 0; });
}

using qelsim::detail::ToUtf16;
using qelsim::detail::ToUtf8;

// Must not return: callers such as MapHostPath and RequirePath go straight on as if the path were
// good.
[[noreturn]] void RaiseBadPath(std::u16string_view path, const char* why) {
    +XError("CORE_BAD_PATH").AddParam("str path", ToUtf8(path)).AddParam("str reason", why);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string WithSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

// The host path as a POSIX path (see FileLocator.h), or raises.
std::string MapHostPath(std::u16string_view host) {
    if (host.empty()) RaiseBadPath(host, "empty");
    if (host.size() > kMaxHostPathLength) {
        +XError("CORE_PATH_TOO_LONG")
             .AddParam("str path", ToUtf8(host))
             .AddParam("int32 maxLength", int32_t(kMaxHostPathLength));
    }
    const std::string path = ToUtf8(host);
    // Two leading separators must be caught before the single-separator case below, which would
    // otherwise take \\server\share as an absolute POSIX path.
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        RaiseBadPath(host, "network paths are not supported");
    }
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        // "E:" and "E:file" depend on a drive's current folder, so both are refused; only "E:\" or
        // "E:/" starts an absolute path.
        if (path.size() < 3 || !IsSeparator(path[2])) RaiseBadPath(host, "drive-relative path");
        auto volume = qelsim::detail::VolumeOfDrive(path[0]);
        if (!volume) RaiseBadPath(host, "no volume is mounted as this drive");
        // A volume rooted at / adds nothing, as the rest begins with a slash: C:\a\b becomes /a/b
        // there, and /vol/a/b on a volume rooted at /vol.
        std::string root = volume->posixRoot == "/" ? "" : volume->posixRoot;
        return root + WithSlashes(path.substr(2));
    }
    if (IsSeparator(path[0])) return WithSlashes(path);
    RaiseBadPath(host, "relative path");
}

[[noreturn]] void RaiseFileError(const char* code, const std::string& path, int error) {
    +XError(code).AddParam("str path", path).AddParam("int32 errno", int32_t(error));
}

// statvfs of the path's deepest existing folder.
std::optional<struct statvfs> FileSystemOf(std::string path) {
    // For a missing /a/b/c this tries /a/b/c, /a/b, /a and then /, so space can be asked for a
    // file not yet made. Root gets its own test and break because cutting / again would give / for
    // ever.
    while (!path.empty()) {
        struct statvfs fs {};
        if (::statvfs(path.c_str(), &fs) == 0) return fs;
        auto slash = path.find_last_of('/');
        if (slash == std::string::npos) break;
        path = slash == 0 ? "/" : path.substr(0, slash);
        if (path == "/") {
            if (::statvfs("/", &fs) == 0) return fs;
            break;
        }
    }
    return std::nullopt;
}

struct Space {
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
};

// The space of the volume that holds a POSIX path: the mounted volume's
// scripted values over the real file system's; none when the volume is
// scripted not to answer this way of asking.
std::optional<Space> SpaceOf(const std::string& path, bool qelsim::VolumeSpec::*answers) {
    auto volume = qelsim::detail::VolumeOfPosixPath(path);
    // The caller picks by member pointer which of the volume's switches applies, so one way of
    // asking can fail while the other still works.
    if (volume && !((*volume).*answers)) return std::nullopt;
    std::optional<Space> space;
    if (auto fs = FileSystemOf(volume ? volume->posixRoot : path)) {
        space = Space{uint64_t(fs->f_bavail) * fs->f_frsize, uint64_t(fs->f_blocks) * fs->f_frsize};
    }
    if (volume && volume->freeBytes) {
        // A scripted free figure stands even where statvfs gave nothing; the total then stays 0
        // unless it is scripted too.
        if (!space) space = Space{};
        space->freeBytes = *volume->freeBytes;
    }
    if (space && volume && volume->totalBytes) space->totalBytes = *volume->totalBytes;
    return space;
}

void CopyHostPath(const std::u16string& path, char16_t* buffer, size_t capacity) {
    // capacity counts char16_t units and must leave room for the terminator: a 10-unit path needs
    // at least 11.
    if (!buffer || capacity <= path.size()) {
        +XError("CORE_PATH_TOO_LONG")
             .AddParam("str path", ToUtf8(path))
             .AddParam("int32 capacity", int32_t(buffer ? capacity : 0));
    }
    std::memcpy(buffer, path.data(), path.size() * sizeof(char16_t));
    buffer[path.size()] = u'\0';
}

}  // namespace

AFileLocator* AFileLocator::New() { return new AFileLocator(); }

AFileLocator::~AFileLocator() = default;

void AFileLocator::SetPath(const char* hostPath) {
    SetPathUTF16(ToUtf16(hostPath ? hostPath : "").c_str());
}

void AFileLocator::SetPathUTF16(const char16_t* hostPath) {
    std::u16string host = hostPath ? hostPath : u"";
    // The mapping comes first, so a path that raises leaves both old forms as they were.
    std::string posix = MapHostPath(host);
    m_hostPath = std::move(host);
    m_posixPath = std::move(posix);
}

void AFileLocator::GetFullPathUTF16(char16_t* buffer, size_t capacity) const {
    CopyHostPath(m_hostPath, buffer, capacity);
}

const std::string& AFileLocator::RequirePath() const {
    if (!HasPath()) RaiseBadPath(u"", "the locator has no path");
    return m_posixPath;
}

bool AFileLocator::Exists() const {
    struct stat st {};
    return ::stat(RequirePath().c_str(), &st) == 0;
}

int64_t AFileLocator::GetFileSize() const {
    struct stat st {};
    if (::stat(RequirePath().c_str(), &st) != 0)
        RaiseFileError("FILE_NOT_FOUND", m_posixPath, errno);
    return int64_t(st.st_size);
}

// A held file reports success without being touched; otherwise a file that does not exist gives
// false, and other failures raise.
bool AFileLocator::Delete() const {
    if (IsHeld(RequirePath())) return true;
    if (::unlink(RequirePath().c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    RaiseFileError("FILE_DELETE_FAILED", m_posixPath, errno);
}

void AFileLocator::CreateFile(int32_t) const {
    const std::string& path = RequirePath();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) RaiseFileError("FILE_CREATE_FAILED", m_posixPath, errno);
    ::close(fd);
}

ADirLocator* ADirLocator::NewParentOf(const AFileLocator& file) {
    if (!file.HasPath()) RaiseBadPath(u"", "the locator has no path");
    const std::u16string& path = file.GetFullPath();
    // The unique_ptr frees the folder if the copy throws; release then hands ownership to the
    // caller.
    std::unique_ptr<ADirLocator> folder(new ADirLocator());
    folder->m_hostPath = path.substr(0, path.find_last_of(u"\\/") + 1);
    return folder.release();
}

ADirLocator::~ADirLocator() = default;

void ADirLocator::GetFullPathUTF16(char16_t* buffer, size_t capacity) const {
    CopyHostPath(m_hostPath, buffer, capacity);
}

AVolumeSpace::AVolumeSpace(const AFileLocator& locator) {
    if (!locator.HasPath()) return;
    if (auto space = SpaceOf(locator.GetPosixPath(), &qelsim::VolumeSpec::volumeSpaceAnswers)) {
        m_known = true;
        m_freeBytes = space->freeBytes;
        m_totalBytes = space->totalBytes;
    }
}

bool GetFreeSpaceUNCPath(const char16_t* folderPath, uint64_t* freeBytes) {
    // Zeroed before the other checks, so a caller who ignores a false answer reads 0.
    if (freeBytes) *freeBytes = 0;
    if (!folderPath || !freeBytes) return false;
    std::optional<std::string> posix;
    try {
        posix = MapHostPath(folderPath);
    } catch (const XError&) {
        return false;
    }
    auto space = SpaceOf(*posix, &qelsim::VolumeSpec::pathSpaceAnswers);
    if (!space) return false;
    *freeBytes = space->freeBytes;
    return true;
}

bool NvCanCreateAFileOfThisSizeNoLimit(const AFileLocator& locator, uint64_t kib) {
    const AVolumeSpace space(locator);
    // Unknown space counts as enough.
    if (!space.IsKnown()) return true;
    // Whole KiB are compared: 2047 free bytes count as 1, so asking for 2 is refused.
    return space.GetFreeBytes() / 1024 >= kib;
}

void qelsim::HoldFileOnDelete(const std::string& posixPath) {
    g_heldFiles.With([&](auto& held) { held.insert(posixPath); });
}
