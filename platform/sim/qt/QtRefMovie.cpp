// Reference movies: alias data references, DV filler files and the sound
// track of an audio mix-down file.

#include "qt/QtRefMovie.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/FourCC.h"
#include "engine/ProjectGlobals.h"

#include "qt/QtAtoms.h"
#include "qt/QtFrameEncoder.h"
#include "qt/QtSession.h"

namespace qelsim::qtsim {

using namespace QTWrapper;

namespace {

namespace fs = std::filesystem;

// The fixed part of an alias record (from its user type to its reserved
// bytes), before the tagged data.
constexpr size_t kAliasFixedPart = 150;
// The first 12 bytes of a 'dref' entry are its size, its type and its version with flags. The tags
// therefore begin at byte 162, where AliasTargetPath starts to read; a field added to or taken
// from the fixed part has to change kAliasFixedPart too.
constexpr size_t kAliasTagsStart = 12 + kAliasFixedPart;  // after the entry's header
constexpr uint16_t kAliasTagDirectoryName = 0;
constexpr uint16_t kAliasTagAbsolutePath = 2;
constexpr uint16_t kAliasTagEnd = 0xFFFF;

// Writes a length byte and then a field of fieldSize bytes, so it takes fieldSize + 1 bytes in
// all. Longer text is cut and shorter text is padded with zeros, which keeps the fields after it
// at their fixed offsets. The length has to fit one byte, so fieldSize may be 255 at most.
void Str(AtomWriter& w, const std::string& text, size_t fieldSize) {
    const size_t length = std::min(text.size(), fieldSize);
    w.U8(uint8_t(length));
    w.Bytes(text.data(), length);
    w.Zeros(fieldSize - length);
}

// The length written is that of the data without the padding byte, so a reader has to round it up
// to an even number to find the next tag. Data too long for the 16-bit length is refused before
// anything is written.
bool Tag(AtomWriter& w, uint16_t type, const std::string& data) {
    if (data.size() > 0xFFFF) return false;
    w.U16(type);
    w.U16(uint16_t(data.size()));
    w.Bytes(data.data(), data.size());
    if (data.size() % 2) w.U8(0);
    return true;
}

// The names along a path without its root: "/p/media/a.wav" gives p, media, a.wav. The empty part
// that a trailing slash leaves is dropped, so that it does not count as a level.
std::vector<std::string> Components(const fs::path& path) {
    std::vector<std::string> parts;
    for (const fs::path& part : path.relative_path()) {
        if (!part.empty()) parts.push_back(part.string());
    }
    return parts;
}

}  // namespace

// Both paths are normalized first, so that "." and ".." parts do not count as folders when the
// levels are worked out. A relative path, or a target that ends in a slash, gives an empty result.
std::vector<uint8_t> AliasDataRef(const std::string& target, const std::string& moviePath) {
    const fs::path file = fs::path(target).lexically_normal();
    const fs::path movie = fs::path(moviePath).lexically_normal();
    if (!file.is_absolute() || !movie.is_absolute() || !file.has_filename()) return {};
    // Levels up from the movie to the folder both are in (the movie's own
    // folder is one), and down from there to the file.
    const std::vector<std::string> from = Components(movie.parent_path());
    const std::vector<std::string> to = Components(file);
    // The file's own name is kept out of the common part by the test on common + 1, so levelsTo is
    // at least 1. For a movie /p/proj/m.mov and a file /p/media/a.wav, one folder is common:
    // levelsFrom is 2 - 1 + 1 = 2 and levelsTo is 3 - 1 = 2. With both in one folder the two are 1
    // and 1.
    size_t common = 0;
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
    const size_t levelsFrom = from.size() - common + 1;
    const size_t levelsTo = to.size() - common;
    // Both counts go into 16-bit fields of the record, where a larger one would be cut to a wrong
    // level.
    if (levelsFrom > 0xFFFF || levelsTo > 0xFFFF) return {};

    AtomWriter w;
    const size_t alis = w.BeginFull(FourCC("alis"), 0, 0);  // not the movie itself
    // The record's size is counted from here, without the entry's own header, and is put in at
    // record + 4 once the tags are written.
    const size_t record = w.Data().size();
    w.U32(0);        // user type
    w.U16(0);        // record size, set below
    w.U16(2);        // version
    w.U16(0);        // a file
    Str(w, "", 27);  // volume name: the path is absolute from the root
    w.U32(0);        // volume created
    w.U16(0);        // file system
    w.U16(0);        // volume type
    w.U32(0);        // parent folder id
    Str(w, file.filename().string(), 63);
    w.Zeros(16);  // file number, created, type, creator
    w.U16(uint16_t(levelsFrom));
    w.U16(uint16_t(levelsTo));
    w.Zeros(16);  // volume attributes, file system id, reserved
    // A file directly under the root has a parent with no name of its own; its folder tag is then
    // written with no data.
    const std::string folder =
        file.parent_path().has_filename() ? file.parent_path().filename().string() : "";
    // The absolute path is the tag that AliasTargetPath gets the target back from. When either
    // text is too long for a tag, the half-built record is dropped with the writer.
    if (!Tag(w, kAliasTagDirectoryName, folder) || !Tag(w, kAliasTagAbsolutePath, file.string())) {
        return {};
    }
    w.U16(kAliasTagEnd);
    w.U16(0);
    const size_t recordSize = w.Data().size() - record;
    if (recordSize > 0xFFFF) return {};
    // The size goes in high byte first. For /p/media/a.wav it is 150 for the fixed part, 10 for
    // the folder tag (4 + 5 + 1 of padding), 18 for the path tag and 4 for the end tag: 182,
    // stored as 0x00 0xB6.
    w.Data()[record + 4] = uint8_t(recordSize >> 8);
    w.Data()[record + 5] = uint8_t(recordSize);
    w.End(alis);
    // Data() gives a reference into the writer, so without the move the bytes would be copied.
    return std::move(w.Data());
}

// Builds the same layout as AliasDataRef with flag 1 set and no tag but the end one.
// AliasTargetPath sees the flag and reports no path for it.
std::vector<uint8_t> SelfAliasDataRef() {
    AtomWriter w;
    const size_t alis = w.BeginFull(FourCC("alis"), 0, 1);
    w.U32(0);  // user type
    // The fixed part and the 4 bytes of the end tag, 154 in all.
    w.U16(uint16_t(kAliasFixedPart + 4));
    w.U16(2);  // version
    // The user type, the record size and the version are 8 bytes of the fixed part; the other 142
    // are zero.
    w.Zeros(kAliasFixedPart - 8);
    w.U16(kAliasTagEnd);
    w.U16(0);
    w.End(alis);
    return std::move(w.Data());
}

// Walks the tags after the fixed part until it meets the absolute path. The caller's path is
// written on success alone, so a string that was empty before stays empty when the result is
// false.
bool AliasTargetPath(const std::vector<uint8_t>& entry, std::string& path) {
    // The entry has to hold the header, the fixed part and one tag header, 166 bytes, before the
    // reads at fixed offsets. Bit 0 of the flags marks the movie file itself, which has no target
    // to tell.
    if (entry.size() < kAliasTagsStart + 4 || GetU32(entry.data() + 4) != FourCC("alis") ||
        (GetU32(entry.data() + 8) & 1)) {
        return false;
    }
    size_t at = kAliasTagsStart;
    while (at + 4 <= entry.size()) {
        const uint16_t type = GetU16(&entry[at]);
        const size_t length = GetU16(&entry[at + 2]);
        at += 4;
        // A length that runs past the entry ends the walk, so a damaged tag is not read beyond the
        // buffer.
        if (type == kAliasTagEnd || at + length > entry.size()) break;
        if (type == kAliasTagAbsolutePath) {
            path.assign(reinterpret_cast<const char*>(&entry[at]), length);
            return true;
        }
        // The padding byte of an odd length is not part of the length: a tag of 5 bytes moves the
        // position by 6.
        at += length + length % 2;
    }
    return false;
}

std::vector<uint8_t> WithSampleByteOrder(const std::vector<uint8_t>& entry, int32_t sampleBits,
                                         bool littleEndian) {
    // Samples of 16 bits tell their byte order by the four-char ('sowt' or 'twos') and those of 8
    // bits have none, so these entries go back unchanged.
    if (!littleEndian || sampleBits <= 16 || entry.size() < 8) return entry;
    std::vector<uint8_t> marked = entry;
    const uint8_t enda[10] = {0, 0, 0, 10, 'e', 'n', 'd', 'a', 0, 1};
    marked.insert(marked.end(), enda, enda + sizeof enda);
    // The first four bytes of an entry hold its whole size. They have to grow by the 10 bytes
    // added, or a reader would take the new atom for the start of the next entry.
    PutU32(marked.data(), uint32_t(marked.size()));
    return marked;
}

// ---- the session's reference operations -----------------------------------

namespace {

// The samples of an uncompressed WAVE or AIFF file: where they start, how
// many sample frames, their layout.
struct PcmLayout {
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t rate = 0;
    bool littleEndian = false;
    // Counted from the start of the file, so it can go into a chunk as it is.
    uint64_t dataOffset = 0;
    // A frame is one sample of every channel. The readers limit the count to what the file really
    // holds.
    uint64_t frames = 0;
};

// Sizes and numbers in a WAVE file are little-endian, while its chunk names are read with GetU32
// to compare with FourCC values.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// An IEEE 754 80-bit extended value (AIFF's sample rate), whole.
int32_t Extended80(const uint8_t* p) {
    // The exponent is stored with 16383 added, and the mantissa is taken as a 64-bit integer,
    // which is 2^63 times too large. For 44100 the first two bytes are 0x400E, giving 15 - 63 =
    // -48, and the mantissa is 44100 x 2^48, so the result is 44100.
    const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383 - 63;
    const uint64_t mantissa = GetU64(p + 2);
    const double value = std::ldexp(double(mantissa), exponent);
    // A negative rate or one beyond 32 bits becomes 0. CreateRefTrackFromAudioMix then refuses the
    // file, as the rate it is asked for is above 0.
    return (p[0] & 0x80) || value > INT32_MAX ? 0 : int32_t(std::lround(value));
}

// Goes from chunk to chunk until it finds the samples. The format chunk has to come before them,
// since the frame count is worked out from the size of a frame.
bool ReadWave(const std::vector<uint8_t>& head, uint64_t fileSize, PcmLayout& out) {
    bool haveFormat = false;
    // The first chunk follows the file's 12-byte header: name, size and kind.
    size_t at = 12;
    while (at + 8 <= head.size()) {
        const uint32_t id = GetU32(&head[at]);
        const uint64_t size = Le32(&head[at + 4]);
        const size_t body = at + 8;
        if (id == FourCC("fmt ")) {
            if (size < 16 || body + 16 > head.size()) return false;
            const uint16_t tag = Le16(&head[body]);
            if (tag != 1 && tag != 0xFFFE) return false;  // PCM or extensible PCM
            out.channels = Le16(&head[body + 2]);
            out.rate = int32_t(Le32(&head[body + 4]));
            out.bits = Le16(&head[body + 14]);
            out.littleEndian = true;
            haveFormat = true;
        } else if (id == FourCC("data")) {
            if (!haveFormat || out.channels <= 0 || out.bits <= 0 || out.bits % 8) return false;
            // The size in the chunk's header may be more than the file holds, as in a recording
            // that was cut short. The smaller of the two counts, so that no reference points past
            // the end of the file.
            const uint64_t available = fileSize > body ? fileSize - body : 0;
            out.dataOffset = body;
            // A frame that is not whole at the end is dropped: 1000 bytes of 24-bit stereo, 6
            // bytes a frame, give 166 frames. The checks above make the divisor at least 1.
            out.frames = std::min(size, available) / (uint64_t(out.channels) * (out.bits / 8));
            return true;
        }
        // Chunks start at even offsets, and the padding byte after an odd one is not in its size.
        at = body + size_t(size) + size_t(size % 2);
    }
    return false;
}

// Works as ReadWave does, with big-endian numbers. Here the frame count comes from the COMM chunk,
// which has to be found before the samples.
bool ReadAiff(const std::vector<uint8_t>& head, uint64_t fileSize, bool aifc, PcmLayout& out) {
    bool haveCommon = false;
    size_t at = 12;
    while (at + 8 <= head.size()) {
        const uint32_t id = GetU32(&head[at]);
        const uint64_t size = GetU32(&head[at + 4]);
        const size_t body = at + 8;
        if (id == FourCC("COMM")) {
            // The 18 bytes are the channels (2), the frame count (4), the bits (2) and the 80-bit
            // rate (10).
            if (size < 18 || body + 18 > head.size()) return false;
            out.channels = GetU16(&head[body]);
            out.frames = GetU32(&head[body + 2]);
            out.bits = GetU16(&head[body + 6]);
            out.rate = Extended80(&head[body + 8]);
            out.littleEndian = false;
            if (aifc) {
                // An AIFC file has its compression type after those 18 bytes. 'sowt' is
                // little-endian PCM, 'NONE' and 'twos' are big-endian; other types are not plain
                // samples that a reference could play.
                if (size < 22 || body + 22 > head.size()) return false;
                const uint32_t compression = GetU32(&head[body + 18]);
                if (compression == FourCC("sowt")) {
                    out.littleEndian = true;
                } else if (compression != FourCC("NONE") && compression != FourCC("twos")) {
                    return false;
                }
            }
            haveCommon = true;
        } else if (id == FourCC("SSND")) {
            if (!haveCommon || out.channels <= 0 || out.bits <= 0 || out.bits % 8 ||
                body + 8 > head.size()) {
                return false;
            }
            // The SSND chunk starts with an offset and a block size of 4 bytes each. The samples
            // begin after these 8 bytes and as much further on as the offset says.
            out.dataOffset = body + 8 + GetU32(&head[body]);
            const uint64_t frameBytes = uint64_t(out.channels) * (out.bits / 8);
            const uint64_t available = fileSize > out.dataOffset ? fileSize - out.dataOffset : 0;
            // The count from the COMM chunk is cut to the whole frames between the first sample
            // and the end of the file.
            out.frames = std::min(out.frames, available / frameBytes);
            return true;
        }
        at = body + size_t(size) + size_t(size % 2);
    }
    return false;
}

// The layout of the PCM file at path; false when it is none of the kinds.
bool ReadPcmLayout(const std::string& path, PcmLayout& out) {
    std::error_code error;
    const uint64_t fileSize = fs::file_size(path, error);
    if (error) return false;
    std::ifstream in(path, std::ios::binary);
    // The chunks before the samples sit in the first bytes of the file.
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(fileSize, 1 << 16)));
    // The buffer is as long as the file when that is under 65536 bytes, so a short read here is a
    // failure and not a small file. A sample chunk whose header lies beyond these bytes is not
    // found, and the result is false.
    if (!in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()))) return false;
    if (head.size() < 12) return false;
    const uint32_t riff = GetU32(head.data());
    const uint32_t kind = GetU32(head.data() + 8);
    if (riff == FourCC("RIFF") && kind == FourCC("WAVE")) return ReadWave(head, fileSize, out);
    if (riff == FourCC("FORM") && (kind == FourCC("AIFF") || kind == FourCC("AIFC"))) {
        return ReadAiff(head, fileSize, kind == FourCC("AIFC"), out);
    }
    return false;
}

// One frame of the project's target rate in units of timeScale, rounded;
// 0 when it does not fit.
int32_t TargetFrameDuration(int32_t timeScale) {
    // The rate is count x 10^exponent frames a second. The power of ten is moved to the numerator
    // or the denominator so that the division is done in whole numbers.
    const ExactEditRate_t rate =
        QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate);
    // With exponents up to 9 either way, a 32-bit time scale times the power of ten still fits 64
    // bits.
    if (rate.count <= 0 || rate.exponent < -9 || rate.exponent > 9) return 0;
    int64_t numerator = timeScale;
    int64_t denominator = rate.count;
    for (int16_t e = rate.exponent; e < 0; ++e) numerator *= 10;
    for (int16_t e = rate.exponent; e > 0; --e) denominator *= 10;
    // For a time scale of 30000 and a rate of count 2997 and exponent -2, this is (3000000 + 1498)
    // / 2997 = 1001. A time scale too coarse for the rate rounds to 0 and is refused.
    const int64_t duration = (numerator + denominator / 2) / denominator;
    return duration > 0 && duration <= INT32_MAX ? int32_t(duration) : 0;
}

// What the encoder needs for one kind of DV. The time scale and duration here go to the encoder;
// the samples in the track get their duration from TargetFrameDuration.
struct DvFiller {
    uint32_t fourChar;
    int16_t height;
    int32_t timeScale;
    int32_t frameDuration;
    const char* name;
};
constexpr DvFiller kPalFiller{FourCC("dvcp"), 576, 25, 1, "DV - PAL"};
constexpr DvFiller kNtscFiller{FourCC("dvc "), 480, 30000, 1001, "DV - NTSC"};
constexpr int16_t kDvWidth = 720;

// One black DV frame of the kind.
std::vector<uint8_t> BlackDvFrame(const DvFiller& kind) {
    int32_t result = 0;
    auto encoder = FrameEncoder::For(kind.fourChar, kDvWidth, kind.height, kind.timeScale,
                                     kind.frameDuration, &result);
    if (!encoder) return {};
    std::vector<uint8_t> argb(size_t(kDvWidth) * size_t(kind.height) * 4, 0);
    // The first byte of each pixel is its alpha: opaque, with red, green and blue left at 0.
    for (size_t at = 0; at < argb.size(); at += 4) argb[at] = 0xFF;
    std::vector<std::vector<uint8_t>> samples = encoder->Encode(argb.data());
    // An encoder may hold a frame back until it is flushed, so the samples of both calls are
    // gathered before the first is taken.
    for (auto& rest : encoder->Flush()) samples.push_back(std::move(rest));
    return samples.empty() ? std::vector<uint8_t>{} : std::move(samples.front());
}

// Makes the file at path hold at least frameCount copies of frame. A file
// that holds anything but such frames is left alone (false). Frames are only
// ever added, so references made to an earlier, shorter filler stay good.
bool FillDvFile(const std::string& path, const std::vector<uint8_t>& frame, int32_t frameCount) {
    std::error_code error;
    // A file that does not exist counts as an empty one and is made below. The frame must not be
    // empty, as its size is divided by; CreateDVFillerFile checks that first.
    const uint64_t size = fs::exists(path, error) ? fs::file_size(path, error) : 0;
    if (error) return false;
    if (size % frame.size() != 0) return false;
    const uint64_t have = size / frame.size();
    if (have > 0) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> first(frame.size());
        if (!in.read(reinterpret_cast<char*>(first.data()), std::streamsize(first.size())) ||
            first != frame) {
            return false;
        }
    }
    if (have >= uint64_t(frameCount)) return true;
    // Opened for appending, which keeps the frames already there. With 10 frames present and 25
    // asked for, frames 10 to 24 are written.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    for (uint64_t i = have; out && i < uint64_t(frameCount); ++i)
        out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    // Closing writes out what is still buffered, so a full disk may show up just here; the stream
    // is tested after it.
    out.close();
    if (out) return true;
    fs::resize_file(path, size, error);  // what was there before, no partial frames
    return false;
}

}  // namespace

// Gives the 1-based index of a reference to target in the track's list, adding one if needed. The
// track must have its media already. A new track starts with the movie file as entry 1, so the
// first file added to it becomes 2.
int32_t Session::AddMediaDataRef(const std::string& target, int32_t trackId, int16_t* index) {
    if (!index) return kQTParamErr;
    *index = 0;
    int32_t result;
    Track* track = FindTrack(trackId, result);
    if (!track) return result;
    if (track->handler == 0) return kQTInvalidMedia;
    if (target.empty()) return kQTParamErr;
    std::error_code error;
    if (!fs::is_regular_file(target, error)) return kQTFileNotFound;
    // The paths are made absolute and normalized so that two spellings of one path give the same
    // entry bytes, which the search below compares.
    const std::string absolute = fs::absolute(target, error).lexically_normal().string();
    const std::string movie = fs::absolute(m_file->Path(), error).lexically_normal().string();
    if (error) return kQTParamErr;
    std::vector<uint8_t> entry = AliasDataRef(absolute, movie);
    if (entry.empty()) return kQTParamErr;
    // A file referenced already keeps its one reference.
    for (size_t i = 0; i < track->dataRefs.size(); ++i) {
        const DataRef& ref = track->dataRefs[i];
        if (ref.kind == DataRef::Kind::Verbatim && ref.entry == entry) {
            *index = int16_t(i + 1);
            return kQTNoErr;
        }
    }
    // The index is handed out as a 16-bit signed number.
    if (track->dataRefs.size() >= size_t(INT16_MAX)) return kQTParamErr;
    track->dataRefs.push_back(DataRef{DataRef::Kind::Verbatim, std::move(entry)});
    *index = int16_t(track->dataRefs.size());
    m_file->MarkChanged();
    return kQTNoErr;
}

// Makes sure the filler file is long enough, then describes its frames as samples of the track. No
// edit is made here: the frames show in the movie once InsertMediaIntoTrack places them.
int32_t Session::CreateDVFillerFile(int32_t trackId, bool pal, int32_t frameCount, int32_t width,
                                    int32_t height, const std::string& path) {
    int32_t result;
    Track* track = FindTrack(trackId, result);
    if (!track) return result;
    if (track->handler != kQTVideoMediaType) return kQTInvalidMedia;
    if (frameCount <= 0 || width <= 0 || height <= 0 || path.empty()) return kQTParamErr;
    const int32_t duration = TargetFrameDuration(track->timeScale);
    if (duration <= 0) return kQTParamErr;
    const DvFiller& kind = pal ? kPalFiller : kNtscFiller;
    // The frame is encoded before the file is touched, so a missing encoder leaves nothing on
    // disk.
    const std::vector<uint8_t> frame = BlackDvFrame(kind);
    if (frame.empty()) return kQTInternal;
    if (!FillDvFile(path, frame, frameCount)) return kQTIOErr;
    int16_t dataRef = 0;
    if (int32_t r = AddMediaDataRef(path, trackId, &dataRef); r != kQTNoErr) return r;

    VideoDescription description;
    description.format = kind.fourChar;
    description.dataRefIndex = dataRef;
    description.width = kDvWidth;
    description.height = kind.height;
    description.compressorName = kind.name;
    ApplyFieldOrder(description);
    const uint32_t index = UseDescription(*track, WriteVideoDescription(description));
    // Frame i lies at i times the frame size in the filler file, and each gets a chunk of its own.
    // The samples are alike, so AddSamples can merge them into one run: 250 frames make 250 chunks
    // and one run.
    for (int32_t i = 0; i < frameCount; ++i) {
        track->chunks.push_back(Chunk{uint64_t(i) * frame.size(), 1, index});
        track->AddSamples(SampleRun{1, uint32_t(frame.size()), uint32_t(duration), 0, true});
    }
    m_file->MarkChanged();
    return kQTNoErr;
}

// Builds a whole sound track that plays the file from its start to its end: track, media, data
// reference, samples and one edit, in that order, since each step needs the one before.
int32_t Session::CreateRefTrackFromAudioMix(const std::string& path, int32_t rate) {
    if (!m_file) return kQTInvalidMovie;
    if (path.empty() || rate <= 0) return kQTParamErr;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return kQTFileNotFound;
    PcmLayout pcm;
    if (!ReadPcmLayout(path, pcm)) return kQTParamErr;
    // The track plays the file's samples at their own rate: another rate
    // asked would play them faster or slower.
    if (pcm.rate != rate || rate > 65535 || pcm.bits > 32) return kQTParamErr;
    // The count becomes a 32-bit duration in InsertMediaIntoTrack.
    if (pcm.frames > uint64_t(INT32_MAX)) return kQTParamErr;
    // An empty mix-down has nothing to reference: no track.
    if (pcm.frames == 0) return kQTNoErr;

    int32_t trackId = 0;
    // A sound track has no picture size; 0x100 is full volume in 8.8.
    if (int32_t r = NewMovieTrack(0, 0, 0x100, &trackId); r != kQTNoErr) return r;
    int16_t dataRef = 0;
    // With the sample rate as the time scale one sample frame lasts one unit, so the frame count
    // is also the length of the media.
    int32_t r = NewTrackMedia(trackId, kQTSoundMediaType, rate);
    if (r == kQTNoErr) r = AddMediaDataRef(path, trackId, &dataRef);
    if (r == kQTNoErr) {
        r = StartAudioSamplesRefList(trackId, pcm.bits, pcm.channels, pcm.littleEndian, dataRef, 0,
                                     int64_t(pcm.frames), int64_t(pcm.dataOffset));
    }
    if (r == kQTNoErr) r = InsertMediaIntoTrack(trackId, 0, 0, int32_t(pcm.frames), 0x10000);
    // A step that failed leaves a partly built track, which is taken out again so that it is not
    // written with the movie.
    if (r != kQTNoErr) DisposeMovieTrack(trackId);
    return r;
}

}  // namespace qelsim::qtsim

namespace qelsim {

// n counts from 0 among the tracks of that handler. It goes down on a match alone, because &&
// skips the second test for other tracks.
const QtReadTrack* QtReadMovie::Find(uint32_t handler, int n) const {
    for (const QtReadTrack& track : tracks) {
        if (track.handler == handler && n-- == 0) return &track;
    }
    return nullptr;
}

namespace {

// The payload of the file's top-level 'moov' atom.
std::vector<uint8_t> MoovPayload(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    in.seekg(0, std::ios::end);
    const uint64_t fileSize = uint64_t(in.tellg());
    uint64_t at = 0;
    // Goes over the top-level atoms by their sizes, without reading their contents, until it meets
    // the movie atom. The breaks all lead to the exception at the end.
    while (at + 8 <= fileSize) {
        uint8_t header[16];
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(header), 8)) break;
        uint64_t size = qtsim::GetU32(header);
        const uint32_t type = qtsim::GetU32(header + 4);
        uint64_t headerSize = 8;
        // A size of 1 means that the real size follows as 64 bits, making the header 16 bytes
        // long; a size of 0 means that the atom reaches to the end of the file.
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(header + 8), 8)) break;
            size = qtsim::GetU64(header + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - at;
        }
        // A size smaller than the header could keep the loop at one place, and one past the end of
        // the file would lead to a read of bytes that are not there.
        if (size < headerSize || size > fileSize - at) break;
        if (type == FourCC("moov")) {
            std::vector<uint8_t> payload(size_t(size - headerSize));
            in.seekg(std::streamoff(at + headerSize));
            if (!in.read(reinterpret_cast<char*>(payload.data()), std::streamsize(payload.size())))
                break;
            return payload;
        }
        at += size;
    }
    throw std::runtime_error("no movie atom in " + path);
}

// An entry starts with its size (4), its format (4), 6 reserved bytes and the index at byte 14.
// One too short to hold it counts as pointing into the movie file.
uint16_t EntryDataRef(const std::vector<uint8_t>& entry) {
    return entry.size() >= 16 ? qtsim::GetU16(&entry[14]) : 1;
}
uint32_t EntryFormat(const std::vector<uint8_t>& entry) {
    return entry.size() >= 8 ? qtsim::GetU32(&entry[4]) : 0;
}

}  // namespace

// Turns the compact sample tables into one record for each sample, with its place in the file.
// Failures to find or read the movie atom come out as exceptions.
QtReadMovie ReadQtMovie(const std::string& path) {
    const std::vector<uint8_t> payload = MoovPayload(path);
    const qtsim::Movie movie = qtsim::ReadMoov(payload.data(), payload.size());
    QtReadMovie out;
    out.timeScale = movie.timeScale;
    for (const qtsim::Track& track : movie.tracks) {
        QtReadTrack read;
        read.id = track.id;
        read.handler = track.handler;
        read.timeScale = track.timeScale;
        // An entry without a path is kept as an empty string, so that data reference i stays at
        // position i - 1 of the list.
        for (const qtsim::DataRef& ref : track.dataRefs) {
            std::string target;
            if (ref.kind == qtsim::DataRef::Kind::Verbatim)
                qtsim::AliasTargetPath(ref.entry, target);
            read.dataRefs.push_back(target);
        }
        // The runs in sample order, dealt out to the chunks.
        std::vector<QtReadSample> samples;
        for (const qtsim::SampleRun& run : track.runs) {
            for (uint32_t i = 0; i < run.count; ++i) {
                QtReadSample sample;
                sample.size = run.size;
                sample.duration = run.duration;
                sample.displayOffset = run.displayOffset;
                sample.sync = run.sync;
                samples.push_back(sample);
            }
        }
        // Runs and chunks divide the same samples differently, so this position goes on from chunk
        // to chunk and is not set back.
        size_t next = 0;
        for (const qtsim::Chunk& chunk : track.chunks) {
            const std::vector<uint8_t>* entry =
                chunk.description >= 1 && chunk.description <= track.descriptions.size()
                    ? &track.descriptions[chunk.description - 1]
                    : nullptr;
            // Samples lie end to end in a chunk: sizes 100, 50 and 70 in a chunk at 1000 give the
            // offsets 1000, 1100 and 1150.
            uint64_t offset = chunk.offset;
            // The second test stops chunks that claim more samples than the runs hold.
            for (uint32_t i = 0; i < chunk.samples && next < samples.size(); ++i, ++next) {
                QtReadSample& sample = samples[next];
                sample.offset = offset;
                sample.dataRef = entry ? EntryDataRef(*entry) : 1;
                sample.format = entry ? EntryFormat(*entry) : 0;
                offset += sample.size;
            }
        }
        read.samples = std::move(samples);
        for (const qtsim::Edit& edit : track.edits)
            read.edits.push_back(QtReadEdit{edit.duration, edit.mediaTime, edit.rate});
        out.tracks.push_back(std::move(read));
    }
    return out;
}

}  // namespace qelsim
