#pragma once

// The engine's file path object and the space of the volume a path lies on.
//
// A locator holds a host path. Host paths use '\' (or '/') as separators and
// are mapped to POSIX paths:
//   "E:\Clip\C0001.MXF"  -> <root of the volume mounted as drive E>/Clip/C0001.MXF
//                           (drive letters are not case-sensitive)
//   "\tmp\x.mxf", "/tmp/x.mxf" -> /tmp/x.mxf   (rooted paths without a drive)
// Every '\' is a separator. Refused, with the XError "CORE_BAD_PATH" ("str
// path"): an empty or relative path, a drive that no volume is mounted as, a
// network path ("\\server\share\..."). A path longer than kMaxHostPathLength
// UTF-16 units is refused with "CORE_PATH_TOO_LONG": it is never cut.

#include <cstddef>
#include <cstdint>
#include <string>

// The longest host path, in UTF-16 units (without the terminator).
inline constexpr size_t kMaxHostPathLength = 259;

// Any locator of the engine: a file locator (AFileLocator), or one that
// names media by id for the media stream manager (engine/MSMLocator.h).
// Callers tell the kinds apart with dynamic_cast.
class ALocator {
public:
    virtual ~ALocator() = default;
};

class AFileLocator : public ALocator {
public:
    // A new locator without a path; the caller owns it (delete or
    // std::unique_ptr<AFileLocator>).
    static AFileLocator* New();
    ~AFileLocator() override;

    // Set the path (UTF-8 or UTF-16 host path); raise as above and then keep
    // the earlier path.
    void SetPath(const char* hostPath);
    void SetPathUTF16(const char16_t* hostPath);
    bool HasPath() const { return !m_hostPath.empty(); }

    // The path as it was set, as UTF-16 into a buffer of `capacity` units with
    // its terminator; raises "CORE_PATH_TOO_LONG" ("int32 capacity") when it
    // does not fit.
    void GetFullPathUTF16(char16_t* buffer, size_t capacity) const;
    const std::u16string& GetFullPath() const { return m_hostPath; }
    // The mapped POSIX path (UTF-8), for code that hands the file to a POSIX
    // library.
    const std::string& GetPosixPath() const { return m_posixPath; }

    // Operations on the file; without a path they raise "CORE_BAD_PATH".
    bool Exists() const;
    // Raises "FILE_NOT_FOUND" ("str path") when there is no such file.
    int64_t GetFileSize() const;
    // Deletes the file: false when there was none; raises "FILE_DELETE_FAILED"
    // ("str path", "int32 errno") when it cannot be deleted.
    bool Delete() const;
    // Creates the file empty (an existing one is emptied); `flags` are the
    // host's and not used. Raises "FILE_CREATE_FAILED" ("str path", "int32
    // errno") when it cannot be made.
    void CreateFile(int32_t flags) const;

private:
    AFileLocator() = default;
    const std::string& RequirePath() const;

    std::u16string m_hostPath;
    std::string m_posixPath;
};

// The engine's folder path object.
class ADirLocator {
public:
    // The folder that holds the locator's file: its host path up to the last
    // separator ("E:\Clip\C0001.MXF" -> "E:\Clip\"); the caller owns it.
    // Raises "CORE_BAD_PATH" for a locator without a path.
    static ADirLocator* NewParentOf(const AFileLocator& file);
    virtual ~ADirLocator();

    // As AFileLocator's.
    void GetFullPathUTF16(char16_t* buffer, size_t capacity) const;
    const std::u16string& GetFullPath() const { return m_hostPath; }

private:
    ADirLocator() = default;

    std::u16string m_hostPath;
};

// The space of the volume a locator's path lies on: the scripted space of a
// mounted volume, else the real file system's.
class AVolumeSpace {
public:
    explicit AVolumeSpace(const AFileLocator& locator);
    // False when the volume could not be asked (then both values are 0).
    bool IsKnown() const { return m_known; }
    uint64_t GetFreeBytes() const { return m_freeBytes; }
    uint64_t GetTotalBytes() const { return m_totalBytes; }

private:
    bool m_known = false;
    uint64_t m_freeBytes = 0;
    uint64_t m_totalBytes = 0;
};

// True when a file of `kib` KiB fits on the volume of the locator's path (as
// AVolumeSpace tells its free space); true too when the volume cannot be asked.
bool NvCanCreateAFileOfThisSizeNoLimit(const AFileLocator& locator, uint64_t kib);
