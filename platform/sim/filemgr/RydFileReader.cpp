// Reads back the RYD files that the file-manager library writes, for tests.

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filemgr/RydFileFormat.h"
#include "qelsim/FileMgr.h"

namespace qelsim {

using namespace filemgrsim;

namespace {

// The file comes in by value and goes back with whatever was already read, so a caller sees the
// header fields and whole blocks that precede the damage.
RydFile Failed(RydFile file, const std::string& why) {
    file.ok = false;
    file.error = why;
    return file;
}

}  // namespace

RydFile ReadRydFile(const std::string& path) {
    RydFile file;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Failed(file, "cannot open " + path);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    // The size test must come first: it short-circuits the comparison and covers the fixed header
    // offsets read below.
    if (bytes.size() < kRydHeaderBytes || std::memcmp(bytes.data(), kRydMagic, 4) != 0 ||
        GetLE32(&bytes[4]) != kRydVersion) {
        return Failed(file, "not a RYD file of version 1");
    }
    file.clipFormat = GetLE32(&bytes[8]);
    file.videoStandard = GetLE32(&bytes[12]);
    file.openFlags = GetLE32(&bytes[16]);
    file.complete = GetLE32(&bytes[kRydCompleteOffset]) == 1;
    const uint64_t tableOffset = GetLE(&bytes[kRydTableOffsetOffset], 8);
    // Without the complete mark the table offset is ignored and blocks are taken to run to the end
    // of the file, so an unfinished recording can still be read.
    const size_t blocksEnd = file.complete ? size_t(tableOffset) : bytes.size();
    // This bound keeps the unsigned subtractions in the loop from wrapping.
    if (blocksEnd < kRydHeaderBytes || blocksEnd > bytes.size()) {
        return Failed(file, "track table offset outside the file");
    }

    size_t at = kRydHeaderBytes;
    while (at < blocksEnd) {
        if (blocksEnd - at < kRydBlockHeaderBytes) return Failed(file, "cut block header");
        const uint8_t* h = &bytes[at];
        RydBlock block;
        block.track = h[0];
        block.flags = GetLE32(h + 4);
        const uint32_t length = GetLE32(h + 8);
        block.pictureByte = h[12];
        block.mapperPictureType = h[13];
        block.mapperValue1 = GetLE32(h + 16);
        block.mapperValue2 = GetLE32(h + 20);
        at += kRydBlockHeaderBytes;
        // Comparing with the bytes left, rather than adding length to the position, cannot
        // overflow. A zero length passes and gives an empty block.
        if (blocksEnd - at < length) return Failed(file, "cut block data");
        block.data.assign(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + length));
        at += length;
        file.blocks.push_back(std::move(block));
    }

    // The loop ends with the position exactly at blocksEnd, which here is the table offset. An
    // incomplete file keeps an empty track list.
    if (file.complete) {
        if (bytes.size() - at < 4) return Failed(file, "cut track table");
        const uint32_t count = GetLE32(&bytes[at]);
        at += 4;
        // Dividing avoids overflow from a huge count. An entry takes 92 bytes, so 200 remaining
        // bytes hold two entries and a count of 3 is refused. Bytes after the last entry are
        // ignored.
        if ((bytes.size() - at) / kRydTrackEntryBytes < count) {
            return Failed(file, "cut track table");
        }
        for (uint32_t i = 0; i < count; ++i, at += kRydTrackEntryBytes) {
            const uint8_t* e = &bytes[at];
            RydTrack track;
            track.track = e[0];
            track.compressionType = e[1];
            track.subKind = e[2];
            // The parameters sit in a fixed 64-byte area of which e[3] bytes are used, so the
            // fields after it keep their offsets whatever the length.
            if (e[3] > kRydParamBytes) return Failed(file, "parameter length above 64");
            track.params.assign(e + 4, e + 4 + e[3]);
            track.bandwidth = GetLEDouble(e + 4 + kRydParamBytes);
            track.byteRate = GetLEDouble(e + 12 + kRydParamBytes);
            track.sampleSize = GetLE32(e + 20 + kRydParamBytes);
            file.tracks.push_back(std::move(track));
        }
    }
    file.ok = true;
    return file;
}

// The pointers refer into this object's block list, in file order, and become invalid when that
// list changes or the object is destroyed.
std::vector<const RydBlock*> RydFile::Blocks(uint8_t track) const {
    std::vector<const RydBlock*> out;
    for (const RydBlock& b : blocks) {
        if (b.track == track) out.push_back(&b);
    }
    return out;
}

std::vector<uint8_t> RydFile::TrackData(uint8_t track) const {
    std::vector<uint8_t> out;
    for (const RydBlock* b : Blocks(track)) out.insert(out.end(), b->data.begin(), b->data.end());
    return out;
}

// The first entry with the number wins. Null means no entry, which is also the answer for a file
// without a track table.
const RydTrack* RydFile::Track(uint8_t track) const {
    for (const RydTrack& t : tracks) {
        if (t.track == track) return &t;
    }
    return nullptr;
}

}  // namespace qelsim
