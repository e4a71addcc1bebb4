/*
 * Opens, reads, writes, truncates and closes files through POSIX descriptors, with failures raised
 * as XError. NVOpenFile makes the fileRec that the other calls take, and NVCloseFile destroys it,
 * so the pointer must not be used after a close, even one that raised. Reads and writes seek first
 * and then transfer in a loop. Writes and closes are counted and can be made to fail, by call
 * number or by path, through the qelsim functions at the end.
 */
#include "core/Files.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileLocator.h"
#include "core/XError.h"
#include "qelsim/Files.h"

#include "sim/Kit.h"
#include "sim/Recorder.h"

struct fileRec {
    int fd;
    std::string path;
    bool direct;  // opened with kFileOpenDirect: writes must be aligned
};

namespace {

struct WriteScript {
    std::vector<std::string> failingPaths;
    std::vector<std::string> failingClosePaths;
};

constexpr const char* kComponent = "core";
constexpr const char* kWrite = "NVWriteFile";
constexpr const char* kClose = "NVCloseFile";

qelsim::detail::LiveCounter& OpenFiles() {
    // Never destroyed, so a file closed while static objects are torn down can still be counted.
    static auto* count = new qelsim::detail::LiveCounter("open files");
    return *count;
}

qelsim::detail::Scripted<WriteScript> g_writes{WriteScript{}};

constexpr int32_t kKnownOpenBits =
    kFileOpenRead | kFileOpenWrite | kFileOpenCreate | kFileOpenDirect;

[[noreturn]] void RaiseInvalid(const char* methodName, const char* valueName) {
    +XError("CORE_INVALID_VALUE")
         .AddParam("str methodName", methodName)
         .AddParam("str valName", valueName);
}

[[noreturn]] void RaiseFileError(const char* code, const std::string& path, int error) {
    +XError(code).AddParam("str path", path).AddParam("int32 errno", int32_t(error));
}

// The lseek origin of a position mode.
int WhenceOf(int32_t mode, const char* methodName) {
    switch (mode) {
        case kFilePosStart:
            return SEEK_SET;
        case kFilePosCurrent:
            return SEEK_CUR;
        // Both end modes add the position to the file's size, so a negative position reaches back
        // into the file.
        case kFilePosEnd:
        case kFilePosEndTail:
            return SEEK_END;
    }
    RaiseInvalid(methodName, "mode");
}

// Moves the file's position; answers the new position.
int64_t SeekOrRaise(fileRec* file, int64_t position, int whence, const char* errorCode) {
    off_t at = ::lseek(file->fd, off_t(position), whence);
    if (at < 0) RaiseFileError(errorCode, file->path, errno);
    return int64_t(at);
}

bool IsAligned(uint64_t value) { return value % kFileDirectAlignment == 0; }

bool WriteShouldFail(const std::string& path) {
    // The call is counted before the paths are searched, so a write that fails by path also uses
    // up a number.
    if (qelsim::detail::CountCall(kComponent, kWrite)) return true;
    return g_writes.With([&](WriteScript& s) {
        for (const auto& p : s.failingPaths) {
            if (p == path) return true;
        }
        return false;
    });
}

}  // namespace

fileRec* NVOpenFile(const AFileLocator& locator, int32_t mode, uint32_t permissions) {
    // At least one of read and write is needed, and create is accepted only together with write,
    // as it also truncates. Unknown bits are refused.
    if ((mode & ~kKnownOpenBits) != 0 || (mode & (kFileOpenRead | kFileOpenWrite)) == 0 ||
        ((mode & kFileOpenCreate) != 0 && (mode & kFileOpenWrite) == 0)) {
        RaiseInvalid("NVOpenFile", "mode");
    }
    if (!locator.HasPath()) RaiseInvalid("NVOpenFile", "locator");
    int flags = O_CLOEXEC;
    bool read = mode & kFileOpenRead, write = mode & kFileOpenWrite;
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    if (mode & kFileOpenCreate) flags |= O_CREAT | O_TRUNC;
    const std::string& path = locator.GetPosixPath();
    const bool direct = mode & kFileOpenDirect;
    // The host's "all access" bits (511) name no program: media files are
    // created without execute bits.
    const mode_t fileMode = mode_t(permissions & 0666);
    int fd = ::open(path.c_str(), flags | (direct ? O_DIRECT : 0), fileMode);
    if (fd < 0 && direct && errno == EINVAL) {
        // The file system has no direct I/O (tmpfs): buffered, same rules.
        fd = ::open(path.c_str(), flags, fileMode);
    }
    if (fd < 0) RaiseFileError("FILE_OPEN_FAILED", path, errno);
    // The record keeps the requested direct flag even after the buffered fallback, so NVWriteFile
    // checks alignment there too.
    auto* file = new fileRec{fd, path, direct};
    OpenFiles().Up();
    return file;
}

int32_t NVReadFile(fileRec* file, void* data, int32_t count, int64_t position, int32_t mode) {
    if (!file) RaiseInvalid("NVReadFile", "file");
    if (count < 0 || (count > 0 && !data)) RaiseInvalid("NVReadFile", "count");
    SeekOrRaise(file, position, WhenceOf(mode, "NVReadFile"), "FILE_READ_FAILED");
    int32_t done = 0;
    while (done < count) {
        ssize_t n = ::read(file->fd, static_cast<char*>(data) + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) RaiseFileError("FILE_READ_FAILED", file->path, errno);
        // End of file gives a short count, not an error: asking for 100 bytes where 30 remain
        // answers 30.
        if (n == 0) break;
        done += int32_t(n);
    }
    return done;
}

void NVWriteFile(fileRec* file, const void* data, int32_t count, int64_t position, int32_t mode) {
    if (!file) RaiseInvalid("NVWriteFile", "file");
    if (count < 0 || (count > 0 && !data)) RaiseInvalid("NVWriteFile", "count");
    int whence = WhenceOf(mode, "NVWriteFile");
    // An empty write leaves the position alone, is not counted and cannot be made to fail; a bad
    // mode still raises.
    if (count == 0) return;
    const int64_t at = SeekOrRaise(file, position, whence, "FILE_WRITE_FAILED");
    // Buffer address, length and resulting file offset must all be multiples of
    // kFileDirectAlignment. The offset is checked after the seek, as only then is it known for the
    // current and end modes; a refused write has therefore already moved the position, but was not
    // counted.
    if (file->direct && !(IsAligned(reinterpret_cast<uintptr_t>(data)) &&
                          IsAligned(uint64_t(count)) && IsAligned(uint64_t(at)))) {
        RaiseInvalid("NVWriteFile", "alignment");
    }
    if (WriteShouldFail(file->path)) RaiseFileError("FILE_WRITE_FAILED", file->path, ENOSPC);
    int32_t done = 0;
    // write may take only part of the data: if 60 of 100 bytes go, the next turn sends the other
    // 40. An interrupted call is retried, and a result of 0 is raised as ENOSPC.
    while (done < count) {
        ssize_t n = ::write(file->fd, static_cast<const char*>(data) + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) RaiseFileError("FILE_WRITE_FAILED", file->path, n < 0 ? errno : ENOSPC);
        done += int32_t(n);
    }
}

// Shorter sizes cut the file and longer ones extend it with zeros; the file position does not
// move.
void NVTruncateFile(fileRec* file, int64_t size) {
    if (!file) RaiseInvalid("NVTruncateFile", "file");
    if (size < 0) RaiseInvalid("NVTruncateFile", "size");
    if (::ftruncate(file->fd, off_t(size)) != 0)
        RaiseFileError("FILE_WRITE_FAILED", file->path, errno);
}

int64_t NVGetFileSize(fileRec* file) {
    if (!file) RaiseInvalid("NVGetFileSize", "file");
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) RaiseFileError("FILE_READ_FAILED", file->path, errno);
    return int64_t(st.st_size);
}

void NVCloseFile(fileRec* file) {
    if (!file) return;
    const std::string path = file->path;
    // A planned failure skips the path search, but the real close below still runs, so the
    // descriptor is not leaked.
    const bool planned = qelsim::detail::CountCall(kComponent, kClose).has_value();
    const bool scriptedFailure = planned || g_writes.With([&](WriteScript& s) {
        for (const auto& failing : s.failingClosePaths) {
            if (failing == path) return true;
        }
        return false;
    });
    // The record is gone whatever close answers: a failed close cannot be retried.
    const int result = ::close(file->fd);
    // errno is saved before the delete, which may change it; the path was copied because the
    // record holding it goes too.
    const int error = errno;
    delete file;
    OpenFiles().Down();
    if (scriptedFailure) RaiseFileError("FILE_CLOSE_FAILED", path, EIO);
    if (result != 0) RaiseFileError("FILE_CLOSE_FAILED", path, error);
}

void FileRecCloser::operator()(fileRec* file) const noexcept {
    // Owners close on every path, clean-up included; whoever must know that
    // the bytes reached the file closes explicitly with NVCloseFile.
    try {
        NVCloseFile(file);
    } catch (...) {
    }
}

namespace qelsim {

void FailWriteAt(int n) {
    // An n below 1 is passed on as 0.
    PlanFault(kComponent, kWrite, n > 0 ? uint32_t(n) : 0, {}, FaultCounting::SinceReset);
}

void FailWritesOnPath(const std::string& posixPath) {
    g_writes.With([&](WriteScript& s) { s.failingPaths.push_back(posixPath); });
}

void FailClosesOnPath(const std::string& posixPath) {
    g_writes.With([&](WriteScript& s) { s.failingClosePaths.push_back(posixPath); });
}

void FailCloseAt(int n) {
    PlanFault(kComponent, kClose, n > 0 ? uint32_t(n) : 0, {}, FaultCounting::SinceReset);
}

int WriteCount() { return int(CallCount(kComponent, kWrite)); }

}  // namespace qelsim
