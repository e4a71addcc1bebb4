#pragma once

// Where ffprobe finds the packets of a file's first video stream: their byte
// offsets and sizes, in file order (for tests of code that points into
// media files rather than copying them).

#include <cstdint>
#include <string>
#include <vector>

namespace qeltest {

struct PacketPlace {
    int64_t pos = 0;
    int64_t size = 0;
};

// Every packet of the first video stream; checked with gtest that ffprobe ran.
std::vector<PacketPlace> VideoPacketPlaces(const std::string& path);

}  // namespace qeltest
