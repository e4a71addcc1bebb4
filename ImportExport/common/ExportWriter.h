#pragma once

// The byte sink of the XDCAM MXF writer: the multiplexer writes every KLV
// item through it in file order.
//
// The life of a writer: Write any number of times; on success Finish (the
// pending bytes reach the file, and a failure is raised), then destroy it; on
// failure CloseAndDelete, then destroy it. Destroying an open writer without
// Finish still writes the pending bytes, but can only log a failure (and then
// deletes the file rather than leave it cut short).

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "ImportExport/QelExport.h"

class QEL_EXPORT ExportWriter {
public:
    ExportWriter();
    ExportWriter(const ExportWriter& other);
    ExportWriter& operator=(const ExportWriter& other);
    virtual ~ExportWriter();

    // Appends `count` bytes; answers the total written so far.
    virtual int64_t Write(const void* data, int32_t count) = 0;
    // Closes the file and deletes it, dropping the pending bytes: the discard
    // after a failed export. Raises nothing.
    virtual void CloseAndDelete() = 0;
    // The file's host path, terminated.
    virtual const char16_t* GetPath() const = 0;
    // The free space of the file's volume in kilobytes (1024 bytes), at most
    // 0xFFFFFFFF; 0 when it cannot be asked.
    virtual uint32_t GetFreeSpace() const = 0;
    virtual int64_t GetBytesWritten() const = 0;
    // Writes the pending bytes and closes the file; raises when that fails.
    virtual void Finish() = 0;

    // A DefaultExportWriter on a new file at `path`, with a buffer of
    // `bufferSize` bytes (0: 4 MiB); `direct` writes unbuffered.
    static boost::shared_ptr<ExportWriter> CreateDefaultWriter(const char16_t* path,
                                                               uint64_t bufferSize, bool direct);
};
