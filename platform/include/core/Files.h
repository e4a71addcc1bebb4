#pragma once

// The core library's file functions, over the real file system. Every
// failure raises an XError naming the file ("str path") and the system's
// error number ("int32 errno"): "FILE_OPEN_FAILED", "FILE_READ_FAILED",
// "FILE_WRITE_FAILED"; a bad argument raises "CORE_INVALID_VALUE".

#include <cstdint>
#include <memory>

class AFileLocator;

// An open file.
struct fileRec;

// Open modes (bits).
inline constexpr int32_t kFileOpenRead = 0x1;
inline constexpr int32_t kFileOpenWrite = 0x2;
inline constexpr int32_t kFileOpenCreate = 0x8;  // create, or empty an existing file
// Unbuffered: O_DIRECT where the file system has it (else buffered). Either
// way every write must be aligned: its data address, its count and the file
// position it writes at multiples of kFileDirectAlignment, or it is refused
// with "CORE_INVALID_VALUE" ("str valName" "alignment") and writes nothing.
inline constexpr int32_t kFileOpenDirect = 0x10;
inline constexpr int32_t kFileDirectAlignment = 4096;
// 10: a new file for writing; 26: the same, direct; 2: an existing file for writing.
inline constexpr int32_t kFileOpenNewForWriting = kFileOpenWrite | kFileOpenCreate;

// Position modes: where `position` counts from.
inline constexpr int32_t kFilePosStart = 0;
inline constexpr int32_t kFilePosCurrent = 1;
inline constexpr int32_t kFilePosEnd = 2;
// The end, for the unaligned tail after direct writes, written through a file
// opened again without kFileOpenDirect (the same as kFilePosEnd here).
inline constexpr int32_t kFilePosEndTail = 4;

// Opens the locator's file; `permissions` are the POSIX bits of a new file.
fileRec* NVOpenFile(const AFileLocator& locator, int32_t mode, uint32_t permissions = 0x1FF);
// Reads up to `count` bytes at `position` (counted as `mode` says); answers
// the bytes read, fewer at the end of the file.
int32_t NVReadFile(fileRec* file, void* data, int32_t count, int64_t position, int32_t mode);
// Writes `count` bytes at `position` (counted as `mode` says), all or raises.
void NVWriteFile(fileRec* file, const void* data, int32_t count, int64_t position, int32_t mode);
void NVTruncateFile(fileRec* file, int64_t size);
int64_t NVGetFileSize(fileRec* file);
// Closes the file and frees its record; null is allowed. Raises
// "FILE_CLOSE_FAILED" (with "str path" and "int32 errno") when the system
// reports that the close failed: the file's last bytes may not be on disk.
void NVCloseFile(fileRec* file);

// Closes on destruction and swallows a close failure; code that must know the
// file is complete closes it with NVCloseFile first.
struct FileRecCloser {
    void operator()(fileRec* file) const noexcept;
};
using UniqueFileRec = std::unique_ptr<fileRec, FileRecCloser>;
