/*
 * Asks ffprobe for the size and position of each packet in the first video stream and turns every
 * CSV line into one entry.
 */
#include "support/PacketPlaces.h"

#include <sstream>

#include <gtest/gtest.h>

#include "support/Process.h"

namespace qeltest {

std::vector<PacketPlace> VideoPacketPlaces(const std::string& path) {
    const auto run = RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                 "-show_entries", "packet=pos,size", "-of", "csv=p=0", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<PacketPlace> packets;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        PacketPlace p;
        char comma = 0;
        // The line "4096,188" gives size 4096 and pos 188; swapping the reads would exchange them.
        std::istringstream(line) >> p.size >> comma >> p.pos;  // ffprobe's order: size,pos
        packets.push_back(p);
    }
    return packets;
}

}  // namespace qeltest
