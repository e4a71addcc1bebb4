#pragma once

// Reference movies: data references that point into other files, written as
// alias records ('alis' entries of the media's 'dref') holding the file's
// absolute path and its place relative to the movie, as readers that follow
// aliases (QuickTime, FFmpeg with -enable_drefs) find them.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <string>
#include <vector>

namespace qelsim::qtsim {

// The whole 'dref' entry of an alias to the file at the absolute POSIX path
// target, for a movie at the absolute path moviePath. Empty when the paths
// do not fit an alias record (a component of more than 65535 bytes).
std::vector<uint8_t> AliasDataRef(const std::string& target, const std::string& moviePath);

// The 'dref' entry of the movie file itself as a whole alias record (the
// self-reference flag set, no path).
std::vector<uint8_t> SelfAliasDataRef();

// The absolute path an alias entry (as AliasDataRef writes it) holds; false
// for any other entry.
bool AliasTargetPath(const std::vector<uint8_t>& entry, std::string& path);

// The sound description entry with the byte order of its samples marked
// ('enda' of 1) when they are little-endian and wider than 16 bits: the
// reference keeps the file's byte order, which the four-char alone
// ('in24', 'in32') does not tell.
std::vector<uint8_t> WithSampleByteOrder(const std::vector<uint8_t>& entry, int32_t sampleBits,
                                         bool littleEndian);

}  // namespace qelsim::qtsim
