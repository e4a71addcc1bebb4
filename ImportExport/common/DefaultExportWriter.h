#pragma once

// An ExportWriter on one new file, written in whole buffers.
//
// The bytes collect in a memory buffer; each time it is full it goes to the
// file in one write. Direct writers open the file unbuffered: their buffer is
// aligned and a whole number of kFileDirectAlignment bytes, and the last,
// partial buffer is appended through a second, buffered open.
//
// A writer whose write failed is failed: every later Write and Finish raises
// that error again (a retry would write bytes twice), and destroying it
// deletes the file.

#include <cstdint>
#include <memory>
#include <string>

#include "core/FileLocator.h"
#include "core/Files.h"
#include "core/Memory.h"
#include "core/XError.h"

#include "ImportExport/common/ExportWriter.h"

inline constexpr uint64_t kDefaultExportWriterBufferSize = 0x400000;  // 4 MiB
inline constexpr uint64_t kXdcamDeviceWriterBufferSize = 0x100000;    // 1 MiB
// Files of a writer are readable and writable by all, as the umask allows.
inline constexpr uint32_t kExportFilePermissions = 0666;

class DefaultExportWriter : public ExportWriter {
public:
    // Raises "Unable to open file for writing." for a path that is missing
    // or longer than kMaxHostPathLength, "Unable to allocate XDCAM write
    // buffer." when the buffer cannot be had; the file functions' errors pass
    // on. A writer that raised has left no file.
    DefaultExportWriter(const char16_t* path, bool direct, uint64_t bufferSize);
    ~DefaultExportWriter() override;
    DefaultExportWriter(const DefaultExportWriter&) = delete;
    DefaultExportWriter& operator=(const DefaultExportWriter&) = delete;

    int64_t Write(const void* data, int32_t count) override;
    void CloseAndDelete() override;
    const char16_t* GetPath() const override { return m_path.c_str(); }
    uint32_t GetFreeSpace() const override;
    int64_t GetBytesWritten() const override { return m_bytesWritten; }
    void Finish() override;

    uint64_t GetBufferSize() const { return m_bufferSize; }

private:
    enum class State { Open, Failed, Finished, Deleted };

    // Runs a step that writes to the file; when it raises, the writer is
    // failed with that error.
    template <class Step>
    void Writing(Step&& step);
    void WriteTailAndClose();
    void DeleteFile();

    UniqueNvPtr<uint8_t> m_buffer;
    uint64_t m_used = 0;  // bytes pending in the buffer
    uint64_t m_bufferSize;
    std::unique_ptr<AFileLocator> m_locator;  // null once the file is deleted
    UniqueFileRec m_file;                     // null once the file is closed
    std::u16string m_path;
    int64_t m_bytesWritten = 0;
    bool m_direct;
    State m_state = State::Open;
    XError m_failure;
};
