#pragma once

// The interface of an MXF index-table writer that the host may implement and
// hand to a writer of index segments. The library declares it for the host;
// nothing in the library implements it.

#include <cstdint>

#include "ImportExport/QelExport.h"

class ExportWriter;

class QEL_EXPORT OlkIndexTableWriter {
public:
    OlkIndexTableWriter();
    OlkIndexTableWriter(const OlkIndexTableWriter& other);
    OlkIndexTableWriter& operator=(const OlkIndexTableWriter& other);

    // The edit rate of the indexed essence.
    virtual void SetEditRate(int32_t numerator, int32_t denominator) = 0;
    // One edit unit: its offset in the essence container, its temporal and
    // key-frame offsets and its flags, as an index entry holds them.
    virtual void AddEntry(int64_t streamOffset, int8_t temporalOffset, int8_t keyFrameOffset,
                          uint8_t flags) = 0;
    virtual int64_t GetEntryCount() const = 0;
    // Writes the entries added since the last segment as one index segment;
    // answers the bytes written.
    virtual int64_t WriteSegment(ExportWriter* writer) = 0;
    // Drops every entry.
    virtual void Reset() = 0;

    virtual ~OlkIndexTableWriter();
};
