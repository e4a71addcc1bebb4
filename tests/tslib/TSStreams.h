#pragma once

// Test streams for the transport-stream library and what the independent
// tools (ffmpeg's trace_headers, ffprobe) say about them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qelsim/MediaEncode.h"

#include "support/HeaderTrace.h"

namespace tstest {

using Bytes = std::vector<uint8_t>;

// Bytes copied into a heap block of exactly their size, so that ASan sees any
// read past the end.
struct Exact {
    explicit Exact(const Bytes& b);
    Exact(const uint8_t* p, size_t n);
    const uint8_t* get() const { return data.get(); }
    uint8_t* get() { return data.get(); }
    uint32_t n() const { return uint32_t(size); }
    std::unique_ptr<uint8_t[]> data;
    size_t size;
};

// The pictures of `frames` generated frames, in decode order, each one access
// unit (sequence and GOP headers in front of the pictures that open a GOP).
std::vector<qelsim::CodedPicture> EncodePictures(const qelsim::EncoderSettings& settings,
                                                 int frames);
Bytes Concat(const std::vector<qelsim::CodedPicture>& pictures);

// An elementary stream cut into access units at the sequence, GOP and
// picture start codes: a unit ends at the first of them behind its picture.
std::vector<Bytes> SplitAccessUnits(const Bytes& stream);

using qeltest::TraceHeader;

// The headers of one access unit.
struct TraceUnit {
    std::vector<TraceHeader> headers;
    const TraceHeader* Find(const std::string& name) const;  // the first; null when absent
    int Count(const std::string& name) const;
};

struct Trace {
    std::string error;  // empty when ffmpeg read the stream
    std::vector<TraceUnit> units;
};

// ffmpeg's trace_headers bitstream filter over an MPEG-2 video file, cut into
// access units (a unit ends at the first sequence, GOP or picture header
// behind its picture header).
Trace TraceHeaders(const std::string& path);

}  // namespace tstest

namespace tstest {

// Three pages whose first and last are inaccessible: a buffer placed at the
// start or the end of the middle page faults on any read outside it.
class GuardedPage {
public:
    GuardedPage();
    ~GuardedPage();
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    // The bytes copied so that they end at the page's end (or begin at its
    // start); valid until the next placement.
    const uint8_t* AtEnd(const Bytes& bytes);
    const uint8_t* AtStart(const Bytes& bytes);
    size_t PageSize() const { return m_page; }

private:
    uint8_t* m_base = nullptr;
    size_t m_page = 0;
};

}  // namespace tstest
