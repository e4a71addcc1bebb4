/*
 * Parses an AVI file held whole in memory into streams, chunks and index entries, and rejects it
 * at the first layout error. ReadAvi checks the RIFF header, then a recursive walk over the lists
 * fills the result, and only after that are the index entries compared with the chunks they point
 * at. A failure leaves ok false and a message in error, while whatever was parsed before it stays
 * in the result.
 */
#include "support/AviReader.h"

#include "support/WholeFile.h"

namespace qeltest {
namespace {

// Little-endian, with no bounds check: callers make sure that four bytes exist at this position.
// Each byte is widened first so that the top one can be shifted by 24 without overflowing an int.
uint32_t U32(const std::vector<uint8_t>& b, uint64_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, uint64_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
std::string Tag(const std::vector<uint8_t>& b, uint64_t at) {
    // The explicit length keeps zero bytes, so a code of four zeros still yields a string of four
    // characters.
    return std::string(reinterpret_cast<const char*>(&b[at]), 4);
}

// Borrows the file bytes and the result, so both must outlive it.
struct Reader {
    const std::vector<uint8_t>& b;
    AviFile& f;

    // Returns false so that a caller can record the reason and leave in one statement.
    bool Fail(const std::string& why) {
        f.error = why;
        return false;
    }

    // Reads one stream's list. The strh chunk has to come before strf, because the type it gives
    // decides how the format bytes are read.
    bool Strl(uint64_t at, uint64_t end) {
        AviStream s;
        while (at + 8 <= end) {
            const std::string id = Tag(b, at);
            const uint32_t size = U32(b, at + 4);
            const uint64_t data = at + 8;
            // The sum is made in 64 bits, so a huge size field cannot wrap round and pass.
            if (data + size > end) return Fail("strl chunk " + id + " overruns its list");
            if (id == "strh" && size >= 48) {
                s.type = Tag(b, data);
                s.handler = Tag(b, data + 4);
                s.scale = U32(b, data + 20);
                s.rate = U32(b, data + 24);
                s.length = U32(b, data + 32);
                // Signed, so a stored 0xFFFFFFFF reads as -1.
                s.quality = int32_t(U32(b, data + 40));
                s.sampleSize = U32(b, data + 44);
            } else if (id == "strf" && s.type == "vids" && size >= 40) {
                s.width = int32_t(U32(b, data + 4));
                s.height = int32_t(U32(b, data + 8));
                s.bitCount = U16(b, data + 14);
                s.compression = Tag(b, data + 16);
            } else if (id == "strf" && s.type == "auds" && size >= 16) {
                s.formatTag = U16(b, data);
                s.channels = U16(b, data + 2);
                s.samplesPerSec = U32(b, data + 4);
                s.avgBytesPerSec = U32(b, data + 8);
                s.blockAlign = U16(b, data + 12);
                s.bitsPerSample = U16(b, data + 14);
            }
            // Chunks are padded to even length and the size leaves the pad byte out: after 5 data
            // bytes the next chunk starts 6 further on.
            at = data + size + (size & 1);
        }
        f.streams.push_back(s);
        return true;
    }

    // Walks the chunks of the RIFF body and calls itself for hdrl and movi; kind tells which level
    // this is. Other list types are stepped over whole, including any nested inside movi.
    bool List(uint64_t at, uint64_t end, const std::string& kind) {
        while (at + 8 <= end) {
            const std::string id = Tag(b, at);
            const uint32_t size = U32(b, at + 4);
            const uint64_t data = at + 8;
            if (data + size > end) return Fail("chunk " + id + " overruns " + kind);
            if (id == "LIST") {
                // The four-byte list type counts towards the size, and the contents start after
                // it.
                if (size < 4) return Fail("short LIST");
                const std::string sub = Tag(b, data);
                if (sub == "strl" && !Strl(data + 4, data + size)) return false;
                if (sub == "hdrl" && !List(data + 4, data + size, sub)) return false;
                if (sub == "movi") {
                    // Kept because index offsets are counted from this code, not from the start of
                    // the file.
                    f.moviOffset = data;
                    if (!List(data + 4, data + size, sub)) return false;
                }
            } else if (id == "avih" && size >= 40) {
                f.microSecPerFrame = U32(b, data);
                f.flags = U32(b, data + 12);
                f.totalFrames = U32(b, data + 16);
                f.streamCount = U32(b, data + 24);
                f.width = U32(b, data + 32);
                f.height = U32(b, data + 36);
            } else if (id == "idx1") {
                // Entries are 16 bytes each; an incomplete one at the end is ignored.
                for (uint64_t e = data; e + 16 <= data + size; e += 16) {
                    f.index.push_back({Tag(b, e), U32(b, e + 4), U32(b, e + 8), U32(b, e + 12)});
                }
            } else if (kind == "movi") {
                // The bytes are copied, so the result stays valid after the file buffer is gone.
                f.chunks.push_back({id, data, size,
                                    std::vector<uint8_t>(b.begin() + int64_t(data),
                                                         b.begin() + int64_t(data + size))});
            }
            at = data + size + (size & 1);
        }
        return true;
    }
};

}  // namespace

// The pointers lead into this object's own chunks, so they last only while it lives and its list
// is unchanged.
std::vector<const AviChunk*> AviFile::Chunks(const std::string& id) const {
    std::vector<const AviChunk*> out;
    for (const AviChunk& c : chunks) {
        if (c.id == id) out.push_back(&c);
    }
    return out;
}

AviFile ReadAvi(const std::string& path) {
    AviFile f;
    const std::vector<uint8_t> b = ReadWholeFile(path);
    f.fileSize = b.size();
    if (b.size() < 12 || Tag(b, 0) != "RIFF" || Tag(b, 8) != "AVI ") {
        f.error = "not a RIFF AVI file";
        return f;
    }
    f.riffSize = U32(b, 4);
    // The RIFF size leaves out its own eight header bytes: a file of 1000 bytes must state 992.
    if (uint64_t(f.riffSize) + 8 != b.size()) {
        f.error = "RIFF size " + std::to_string(f.riffSize) + " for a file of " +
                  std::to_string(b.size()) + " bytes";
        return f;
    }
    Reader r{b, f};
    if (!r.List(12, b.size(), "RIFF")) return f;
    for (const AviIndexEntry& e : f.index) {
        // The first chunk follows the four-byte movi code, so its entry carries offset 4.
        const uint64_t at = f.moviOffset + e.offset;
        // The bounds test comes first because the two reads after it need eight bytes.
        if (at + 8 > b.size() || Tag(b, at) != e.id || U32(b, at + 4) != e.size) {
            f.error = "index entry " + e.id + " at " + std::to_string(e.offset) +
                      " does not point at its chunk";
            return f;
        }
    }
    f.ok = true;
    return f;
}

}  // namespace qeltest
