#pragma once

// FFmpeg's own reading of a video stream's headers: its trace_headers
// bitstream filter, packet by packet (the packets its parser cut the stream
// into), each header with the fields the tracer printed.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qeltest {

struct TraceHeader {
    std::string name;  // "Sequence Header", "Picture Header", ...
    std::map<std::string, int64_t> fields;
    int64_t Get(const std::string& field) const;  // -1 when absent
};

struct TracePacket {
    size_t bytes = 0;
    std::vector<TraceHeader> headers;
    // The first header of that name; null when absent.
    const TraceHeader* Find(const std::string& name) const;
};

struct HeaderTrace {
    std::string error;  // empty when ffmpeg read the stream
    std::vector<TracePacket> packets;
};

// inputOptions go before the input (e.g. {"-f", "mpegvideo"}). The headers of
// the extradata, which repeat the first packet's, are left out.
HeaderTrace TraceHeaders(const std::string& path,
                         const std::vector<std::string>& inputOptions = {});

}  // namespace qeltest
