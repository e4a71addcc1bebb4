// The movie model, its 'moov' atom written and read, and the storage file.

#include "qt/QtMovie.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FourCC.h"
#include "qtwrapper/QTWrapper.h"

#include "qt/QtAtoms.h"
#include "qt/QtRefMovie.h"

namespace qelsim::qtsim {

// ---- the model --------------------------------------------------------------

int64_t Track::MediaDuration() const {
    // In units of the track's own timeScale, the scale WriteTrack writes beside it in the media
    // header. EditsDuration is counted in the movie's scale instead, so the two totals can't be
    // compared directly.
    int64_t total = 0;
    // The cast widens the product to 64 bits before multiplying: 100000 samples of duration 100000
    // give 10000000000, which 32 bits can't hold.
    for (const SampleRun& run : runs) total += int64_t(run.count) * run.duration;
    return total;
}

uint64_t Track::SampleCount() const {
    uint64_t total = 0;
    for (const SampleRun& run : runs) total += run.count;
    return total;
}

// Sums the edits in the movie's time scale; a track without edits gives 0, both in its own header
// and towards Movie::Duration.
int64_t Track::EditsDuration() const {
    int64_t total = 0;
    for (const Edit& edit : edits) total += edit.duration;
    return total;
}

// Appends samples, merging them into the last run when size, duration, display offset and sync
// flag all match. A run of 3 followed by an equal run of 2 becomes one run of 5. ReadSampleTable
// depends on this to rebuild compact runs when it feeds samples in singly. An empty run is
// dropped.
void Track::AddSamples(const SampleRun& run) {
    if (run.count == 0) return;
    if (!runs.empty()) {
        SampleRun& last = runs.back();
        // The sum is taken in 64 bits so that a merged count can't wrap. Two equal runs whose
        // total passes 4294967295 stay separate, so neighbouring runs may be identical.
        if (last.size == run.size && last.duration == run.duration &&
            last.displayOffset == run.displayOffset && last.sync == run.sync &&
            uint64_t(last.count) + run.count <= UINT32_MAX) {
            last.count += run.count;
            return;
        }
    }
    runs.push_back(run);
}

// Returns the first track with this id, or null if there is none. The pointer refers to the
// element inside tracks, so it holds only as long as that element stays in place.
Track* Movie::Find(int32_t id) {
    for (Track& track : tracks) {
        if (track.id == id) return &track;
    }
    return nullptr;
}

// One above the highest id in use, and 1 for an empty movie. Gaps are not filled: ids 1 and 5 give
// 6.
int32_t Movie::NextTrackId() const {
    int32_t next = 1;
    for (const Track& track : tracks) next = std::max(next, track.id + 1);
    return next;
}

// The movie lasts as long as its longest track, measured by edits and not by media.
int64_t Movie::Duration() const {
    int64_t longest = 0;
    for (const Track& track : tracks) longest = std::max(longest, track.EditsDuration());
    return longest;
}

namespace {

// Narrows a value for a 32-bit atom field, throwing where a plain cast would silently store a
// wrapped number. 4294967295 passes; 4294967296 and any negative value throw, with the field named
// by what.
uint32_t Checked32(int64_t value, const char* what) {
    if (value < 0 || value > int64_t(UINT32_MAX))
        throw MovieFormatError(std::string(what) + " does not fit 32 bits");
    return uint32_t(value);
}

// ---- writing ----------------------------------------------------------------

// Creation and modification times (none), the time scale and a duration in it.
void WriteTimes(AtomWriter& w, int32_t timeScale, int64_t duration, const char* what) {
    w.U32(0);
    w.U32(0);
    w.U32(uint32_t(timeScale));
    w.U32(Checked32(duration, what));
}

const char* HandlerName(uint32_t handler) {
    switch (handler) {
        case FourCC("vide"):
            return "Video Media Handler";
        case FourCC("soun"):
            return "Sound Media Handler";
        case FourCC("tmcd"):
            return "Time Code Media Handler";
    }
    return "Media Handler";
}

// Used twice for each track: as 'mhlr' for the media type and as 'dhlr' for the data handler
// inside 'minf'. The name is a Pascal string, one length byte and then the text, so it must not
// exceed 255 characters.
void WriteHandler(AtomWriter& w, uint32_t componentType, uint32_t subType, const char* name) {
    const size_t hdlr = w.BeginFull(FourCC("hdlr"), 0, 0);
    w.U32(componentType);
    w.U32(subType);
    w.U32(0);  // manufacturer
    w.U32(0);  // flags
    w.U32(0);  // flags mask
    const size_t length = std::strlen(name);
    w.U8(uint8_t(length));
    w.Bytes(name, length);
    w.End(hdlr);
}

// Picks the media header by handler. Video and sound have their own atoms; every other type gets
// the generic 'gmhd', to which a time code track adds a 'tmcd' child with its text style.
void WriteMediaHeader(AtomWriter& w, uint32_t handler) {
    if (handler == FourCC("vide")) {
        const size_t vmhd = w.BeginFull(FourCC("vmhd"), 0, 1);
        w.U16(0x40);  // dither copy
        for (int i = 0; i < 3; ++i) w.U16(0x8000);
        w.End(vmhd);
    } else if (handler == FourCC("soun")) {
        const size_t smhd = w.BeginFull(FourCC("smhd"), 0, 0);
        w.U16(0);  // balance
        w.U16(0);
        w.End(smhd);
    } else {
        const size_t gmhd = w.Begin(FourCC("gmhd"));
        const size_t gmin = w.BeginFull(FourCC("gmin"), 0, 0);
        w.U16(0x40);
        for (int i = 0; i < 3; ++i) w.U16(0x8000);
        w.U16(0);
        w.U16(0);
        w.End(gmin);
        if (handler == FourCC("tmcd")) {
            const size_t tmcd = w.Begin(FourCC("tmcd"));
            const size_t tcmi = w.BeginFull(FourCC("tcmi"), 0, 0);
            w.U16(0);   // font
            w.U16(0);   // face
            w.U16(12);  // size
            w.U16(0);
            for (int i = 0; i < 3; ++i) w.U16(0);       // text colour
            for (int i = 0; i < 3; ++i) w.U16(0xFFFF);  // background
            w.U8(0);                                    // font name
            w.End(tcmi);
            w.End(tmcd);
        }
        w.End(gmhd);
    }
}

// The order of the entries matters: sample descriptions name their data reference by its position
// here, counted from 1, so entries must be neither sorted nor skipped.
void WriteDataRefs(AtomWriter& w, const Track& track) {
    const size_t dinf = w.Begin(FourCC("dinf"));
    const size_t dref = w.BeginFull(FourCC("dref"), 0, 0);
    w.U32(uint32_t(track.dataRefs.size()));
    for (const DataRef& ref : track.dataRefs) {
        switch (ref.kind) {
            case DataRef::Kind::Self: {
                // Beside references into other files, the movie's own entry
                // is a whole (empty) alias record: readers that skip short
                // entries would otherwise count the others from 1.
                if (track.dataRefs.size() > 1) {
                    w.Bytes(SelfAliasDataRef());
                    break;
                }
                // As the sole source, the movie itself needs just the short entry of size, type,
                // version and flags. Flag 1 means the data is in this same file, and ReadTrack
                // tests that bit to recognise it.
                const size_t alis = w.BeginFull(FourCC("alis"), 0, 1);
                w.End(alis);
                break;
            }
            case DataRef::Kind::Verbatim:
                w.Bytes(ref.entry);
                break;
        }
    }
    w.End(dref);
    w.End(dinf);
}

// Turns the track's runs and chunks into the sample tables. One pass over the runs gathers the
// merged durations and decides which optional tables are needed; each table is then written from
// that. The tables must agree on the number of samples, since readers walk them side by side.
void WriteSampleTable(AtomWriter& w, const Track& track, bool offsets64) {
    const size_t stbl = w.Begin(FourCC("stbl"));

    const size_t stsd = w.BeginFull(FourCC("stsd"), 0, 0);
    w.U32(uint32_t(track.descriptions.size()));
    for (const auto& entry : track.descriptions) w.Bytes(entry);
    w.End(stsd);

    // stts: runs of equal durations.
    std::vector<std::pair<uint32_t, uint32_t>> durations;
    bool anyOffset = false;
    bool anyNotSync = false;
    bool oneSize = true;
    for (const SampleRun& run : track.runs) {
        // Runs that differ in size or sync but share a duration fold together here: 10 samples and
        // then 5 more, all of duration 1001, become the single entry 15 x 1001.
        if (!durations.empty() && durations.back().second == run.duration) {
            durations.back().first += run.count;
        } else {
            durations.emplace_back(run.count, run.duration);
        }
        anyOffset |= run.displayOffset != 0;
        anyNotSync |= !run.sync;
        oneSize &= run.size == track.runs.front().size;
    }
    const size_t stts = w.BeginFull(FourCC("stts"), 0, 0);
    w.U32(uint32_t(durations.size()));
    for (auto [count, duration] : durations) {
        w.U32(count);
        w.U32(duration);
    }
    w.End(stts);

    // Without this table display offsets are taken as zero. Once one run has an offset, all runs
    // are listed, zero ones included, so that the entry counts still line up with the sample
    // numbers.
    if (anyOffset) {
        const size_t ctts = w.BeginFull(FourCC("ctts"), 0, 0);
        w.U32(uint32_t(track.runs.size()));
        for (const SampleRun& run : track.runs) {
            w.U32(run.count);
            w.U32(uint32_t(run.displayOffset));
        }
        w.End(ctts);
    }

    // A missing 'stss' means that every sample is a sync sample, while a present but empty one
    // means that none is. The table is therefore written as soon as one run is not sync, even if
    // the list stays empty.
    if (anyNotSync) {
        std::vector<uint32_t> sync;
        // Sample numbers start at 1. One sync sample, 11 others and one more sync sample give the
        // list 1, 13.
        uint32_t number = 1;
        for (const SampleRun& run : track.runs) {
            for (uint32_t i = 0; i < run.count; ++i, ++number) {
                if (run.sync) sync.push_back(number);
            }
        }
        const size_t stss = w.BeginFull(FourCC("stss"), 0, 0);
        w.U32(uint32_t(sync.size()));
        for (uint32_t n : sync) w.U32(n);
        w.End(stss);
    }

    // stsc: runs of chunks alike in samples and description.
    const size_t stsc = w.BeginFull(FourCC("stsc"), 0, 0);
    // Each entry holds the first chunk number, samples per chunk and description, and applies
    // until the next entry's first chunk. Chunks of 30, 30 and 12 samples with description 1 give
    // (1, 30, 1) and (3, 12, 1).
    std::vector<std::array<uint32_t, 3>> entries;
    for (size_t i = 0; i < track.chunks.size(); ++i) {
        const Chunk& chunk = track.chunks[i];
        if (!entries.empty() && entries.back()[1] == chunk.samples &&
            entries.back()[2] == chunk.description) {
            continue;
        }
        entries.push_back({uint32_t(i + 1), chunk.samples, chunk.description});
    }
    w.U32(uint32_t(entries.size()));
    for (const auto& e : entries) {
        for (uint32_t v : e) w.U32(v);
    }
    w.End(stsc);

    const size_t stsz = w.BeginFull(FourCC("stsz"), 0, 0);
    const uint64_t samples = track.SampleCount();
    // A common size is stored once; otherwise a zero in its place announces a list with one size
    // per sample. oneSize is still true for a track without runs, so the empty check must guard
    // the call to front().
    if (oneSize && !track.runs.empty()) {
        w.U32(track.runs.front().size);
        w.U32(Checked32(int64_t(samples), "sample count"));
    } else {
        w.U32(0);
        w.U32(Checked32(int64_t(samples), "sample count"));
        for (const SampleRun& run : track.runs) {
            for (uint32_t i = 0; i < run.count; ++i) w.U32(run.size);
        }
    }
    w.End(stsz);

    // The width applies to the whole table: one chunk beyond 4 GiB switches all offsets to 'co64'.
    // The caller can also force the wide form for small files.
    bool need64 = offsets64;
    for (const Chunk& chunk : track.chunks) need64 |= chunk.offset > UINT32_MAX;
    const size_t stco = w.BeginFull(need64 ? FourCC("co64") : FourCC("stco"), 0, 0);
    w.U32(uint32_t(track.chunks.size()));
    for (const Chunk& chunk : track.chunks) {
        if (need64) {
            w.U64(chunk.offset);
        } else {
            w.U32(uint32_t(chunk.offset));
        }
    }
    w.End(stco);

    w.End(stbl);
}

void WriteTrack(AtomWriter& w, const Track& track, bool offsets64) {
    const size_t trak = w.Begin(FourCC("trak"));

    const size_t tkhd = w.BeginFull(FourCC("tkhd"), 0, 0xF);
    w.U32(0);
    w.U32(0);
    w.U32(uint32_t(track.id));
    w.U32(0);
    // The track header counts in the movie's time scale, hence the edits' total here and the media
    // total in 'mdhd' below.
    w.U32(Checked32(track.EditsDuration(), "track duration"));
    w.Zeros(8);
    w.U16(0);  // layer
    w.U16(0);  // alternate group
    w.U16(uint16_t(track.volume));
    w.U16(0);
    w.Matrix();
    w.U32(uint32_t(track.width));
    w.U32(uint32_t(track.height));
    w.End(tkhd);

    if (!track.edits.empty()) {
        const size_t edts = w.Begin(FourCC("edts"));
        const size_t elst = w.BeginFull(FourCC("elst"), 0, 0);
        w.U32(uint32_t(track.edits.size()));
        for (const Edit& edit : track.edits) {
            w.U32(Checked32(edit.duration, "edit duration"));
            // A negative media time marks an empty edit, a stretch with no media. It is stored as
            // all ones, which ReadTrack sign-extends back to -1.
            w.U32(edit.mediaTime < 0 ? UINT32_MAX : Checked32(edit.mediaTime, "edit media time"));
            w.U32(uint32_t(edit.rate));
        }
        w.End(elst);
        w.End(edts);
    }

    // Lists the ids of the time code tracks this track refers to. They are track ids, not
    // positions, so they stay correct when tracks are reordered.
    if (!track.timecodeRefs.empty()) {
        const size_t tref = w.Begin(FourCC("tref"));
        const size_t tmcd = w.Begin(FourCC("tmcd"));
        for (int32_t id : track.timecodeRefs) w.U32(uint32_t(id));
        w.End(tmcd);
        w.End(tref);
    }

    const size_t mdia = w.Begin(FourCC("mdia"));
    const size_t mdhd = w.BeginFull(FourCC("mdhd"), 0, 0);
    WriteTimes(w, track.timeScale, track.MediaDuration(), "media duration");
    w.U16(0);  // language
    w.U16(0);  // quality
    w.End(mdhd);
    WriteHandler(w, FourCC("mhlr"), track.handler, HandlerName(track.handler));
    const size_t minf = w.Begin(FourCC("minf"));
    WriteMediaHeader(w, track.handler);
    WriteHandler(w, FourCC("dhlr"), FourCC("alis"), "Alias Data Handler");
    WriteDataRefs(w, track);
    WriteSampleTable(w, track, offsets64);
    w.End(minf);
    w.End(mdia);
    w.End(trak);
}

}  // namespace

// Serialises the whole movie into one 'moov' atom. Chunk offsets are copied as they stand, so they
// must already be absolute positions in the file, such as MovieFile::Append returns. Atoms nest
// through paired Begin and End calls, and an inner atom must be ended before its parent.
std::vector<uint8_t> WriteMoov(const Movie& movie, bool offsets64) {
    AtomWriter w;
    const size_t moov = w.Begin(FourCC("moov"));
    const size_t mvhd = w.BeginFull(FourCC("mvhd"), 0, 0);
    WriteTimes(w, movie.timeScale, movie.Duration(), "movie duration");
    w.U32(0x10000);  // preferred rate
    w.U16(0x100);    // preferred volume
    w.Zeros(10);
    w.Matrix();
    w.Zeros(24);  // preview, poster, selection and current times
    w.U32(uint32_t(movie.NextTrackId()));
    w.End(mvhd);
    for (const Track& track : movie.tracks) {
        // A track whose handler is still 0 has no media type and is left out of the atom.
        if (track.handler != 0) WriteTrack(w, track, offsets64);
    }
    if (!movie.sourceId.empty()) {
        const size_t udta = w.Begin(FourCC("udta"));
        const size_t cmt = w.Begin(0xA9636D74);  // '\xA9cmt'
        // The text length is a 16-bit field, so a longer id is cut to 65535 bytes; the same limit
        // is applied to the bytes below to keep length and text in step.
        w.U16(uint16_t(std::min<size_t>(movie.sourceId.size(), 0xFFFF)));
        w.U16(0);  // language
        w.Bytes(movie.sourceId.data(), std::min<size_t>(movie.sourceId.size(), 0xFFFF));
        w.End(cmt);
        w.End(udta);
    }
    w.End(moov);
    return std::move(w.Data());
}

// Builds one video entry for 'stsd'. The fixed fields must keep their order and widths, because
// ReadVideoSize and ReplaceExtension work on the finished bytes by position.
std::vector<uint8_t> WriteVideoDescription(const VideoDescription& d) {
    AtomWriter w;
    const size_t entry = w.Begin(d.format);
    w.Zeros(6);
    w.U16(uint16_t(d.dataRefIndex));
    w.U16(0);      // version
    w.U16(0);      // revision
    w.U32(0);      // vendor
    w.U32(0);      // temporal quality
    w.U32(0x200);  // spatial quality (normal)
    w.U16(uint16_t(d.width));
    w.U16(uint16_t(d.height));
    // 72.0 in 16.16 fixed point, that is 0x00480000, once for each direction.
    w.U32(72 << 16);
    w.U32(72 << 16);
    w.U32(0);  // data size
    w.U16(1);  // frames per sample
    w.PascalString(d.compressorName, 32);
    w.U16(uint16_t(d.depth));
    w.U16(0xFFFF);  // no colour table
    // Extensions are complete atoms with their own headers and start right after the fixed part,
    // where ReplaceExtension looks for them.
    for (const auto& atom : d.extensions) w.Bytes(atom);
    w.End(entry);
    return std::move(w.Data());
}

namespace {
constexpr size_t kVideoEntryFixed = 86;  // size, format and the fields up to the colour table id
}

// Returns false for an entry too short to be a video description and leaves width and height
// untouched.
bool ReadVideoSize(const std::vector<uint8_t>& entry, int16_t& width, int16_t& height) {
    if (entry.size() < kVideoEntryFixed) return false;
    // Offset 32 is 8 bytes of size and format, 6 reserved, 2 of data reference index, 8 of
    // version, revision and vendor, and 8 of the two qualities. Height follows at 34.
    width = int16_t(GetU16(&entry[32]));
    height = int16_t(GetU16(&entry[34]));
    return true;
}

// Returns a copy of the entry in which the given atom takes the place of every extension of that
// type. The new atom goes last, so the order of extensions may change; if none matched, it is
// simply added. An entry shorter than the fixed part comes back unchanged.
std::vector<uint8_t> ReplaceExtension(const std::vector<uint8_t>& entry, uint32_t type,
                                      const std::vector<uint8_t>& atom) {
    if (entry.size() < kVideoEntryFixed) return entry;
    std::vector<uint8_t> out(entry.begin(), entry.begin() + kVideoEntryFixed);
    for (const AtomView& ext :
         ReadAtoms(entry.data() + kVideoEntryFixed, entry.size() - kVideoEntryFixed)) {
        if (ext.type == type) continue;
        // The view points at the payload, so stepping back 8 bytes takes in the atom's size and
        // type as well.
        const uint8_t* start = ext.payload - 8;
        out.insert(out.end(), start, ext.payload + ext.size);
    }
    out.insert(out.end(), atom.begin(), atom.end());
    // The copied fixed part still carries the old total in its first four bytes. Replacing a
    // 20-byte extension with one of 30 bytes in a 106-byte entry makes this 116.
    PutU32(out.data(), Checked32(int64_t(out.size()), "sample description"));
    return out;
}

std::vector<uint8_t> WriteSoundDescription(uint32_t format, int16_t dataRefIndex, int32_t channels,
                                           int32_t bits, int32_t rate) {
    AtomWriter w;
    const size_t entry = w.Begin(format);
    w.Zeros(6);
    w.U16(uint16_t(dataRefIndex));
    w.U16(0);  // version 0
    w.U16(0);
    w.U32(0);
    w.U16(uint16_t(channels));
    w.U16(uint16_t(bits));
    w.U16(0);  // compression id
    w.U16(0);  // packet size
    // The rate is 16.16 fixed point: 48000 becomes 0xBB800000. The integer part has 16 bits, so it
    // holds rates up to 65535.
    w.U32(uint32_t(rate) << 16);
    w.End(entry);
    return std::move(w.Data());
}

std::vector<uint8_t> WriteTimecodeDescription(int32_t timeScale, int32_t frameDuration,
                                              bool dropFrame, int32_t framesPerSecond) {
    AtomWriter w;
    const size_t entry = w.Begin(FourCC("tmcd"));
    w.Zeros(6);
    // Data reference index 1, the first entry of the track's 'dref'.
    w.U16(1);
    w.U32(0);
    // Gives 3 with drop frame and 2 without.
    w.U32((dropFrame ? 0x1u : 0u) | 0x2u);  // drop frame, 24-hour maximum
    w.U32(uint32_t(timeScale));
    w.U32(uint32_t(frameDuration));
    w.U8(uint8_t(framesPerSecond));
    w.U8(0);
    w.End(entry);
    return std::move(w.Data());
}

// ---- reading ----------------------------------------------------------------

namespace {

// Rebuilds runs, descriptions and chunks from the separate tables. Durations, offsets and sync
// numbers are loaded first, then walked together with the sizes to form runs, and last the chunk
// offsets are joined with 'stsc'. The descriptions must be read before the chunks, which are
// checked against their number.
void ReadSampleTable(const AtomView& stblAtom, Track& track) {
    const auto stbl = ReadAtoms(stblAtom.payload, stblAtom.size);
    const AtomView* stsd = FindAtom(stbl, FourCC("stsd"));
    const AtomView* stts = FindAtom(stbl, FourCC("stts"));
    const AtomView* stsc = FindAtom(stbl, FourCC("stsc"));
    const AtomView* stsz = FindAtom(stbl, FourCC("stsz"));
    const AtomView* stco = FindAtom(stbl, FourCC("stco"));
    const AtomView* co64 = FindAtom(stbl, FourCC("co64"));
    if (!stsd || !stts || !stsc || !stsz || !(stco || co64))
        throw MovieFormatError("sample table incomplete");

    {
        PayloadReader r(*stsd);
        r.U32();
        const uint32_t count = r.Count(8);
        // The entries start after 4 bytes of version and flags and the 4-byte count.
        const auto entries = ReadAtoms(stsd->payload + 8, stsd->size - 8);
        if (entries.size() < count) throw MovieFormatError("sample descriptions missing");
        for (uint32_t i = 0; i < count; ++i) {
            // Each entry is kept whole, header included, so that WriteSampleTable can put it back
            // byte for byte.
            const uint8_t* start = entries[i].payload - 8;
            track.descriptions.emplace_back(start, entries[i].payload + entries[i].size);
        }
    }

    // Durations and sizes, sample by sample only where they vary.
    std::vector<std::pair<uint32_t, uint32_t>> durations;
    {
        PayloadReader r(*stts);
        r.U32();
        for (uint32_t n = r.Count(8), i = 0; i < n; ++i) {
            const uint32_t count = r.U32();
            durations.emplace_back(count, r.U32());
        }
    }
    PayloadReader sizes(*stsz);
    sizes.U32();
    const uint32_t constantSize = sizes.U32();
    // With a constant size no list follows the count, so the count is read with an entry size of 0
    // instead of 4.
    const uint32_t sampleCount = sizes.Count(constantSize ? 0 : 4);

    std::vector<std::pair<uint32_t, int32_t>> offsets;
    if (const AtomView* ctts = FindAtom(stbl, FourCC("ctts"))) {
        PayloadReader r(*ctts);
        r.U32();
        for (uint32_t n = r.Count(8), i = 0; i < n; ++i) {
            const uint32_t count = r.U32();
            offsets.emplace_back(count, int32_t(r.U32()));
        }
    }
    std::vector<uint32_t> syncs;
    bool allSync = true;
    if (const AtomView* stss = FindAtom(stbl, FourCC("stss"))) {
        allSync = false;
        PayloadReader r(*stss);
        r.U32();
        for (uint32_t n = r.Count(4), i = 0; i < n; ++i) syncs.push_back(r.U32());
    }

    // Each table keeps its own position and the samples left in its current entry. With a constant
    // size and no 'stss', durations (10, 1001), (5, 1000) and offsets (4, 100), (11, 0) give runs
    // of 4, 6 and 5 samples: the first ends where the offset changes, the second where the
    // duration does.
    size_t durationAt = 0, offsetAt = 0, syncAt = 0;
    uint32_t durationLeft = durations.empty() ? 0 : durations[0].first;
    uint32_t offsetLeft = offsets.empty() ? 0 : offsets[0].first;
    uint32_t number = 1;
    while (number <= sampleCount) {
        // A loop and not a single step, so that entries with a count of zero are passed over.
        // Running out of entries while samples remain is an error, which also covers an empty
        // 'stts'.
        while (durationLeft == 0) {
            if (++durationAt >= durations.size()) throw MovieFormatError("stts shorter than stsz");
            durationLeft = durations[durationAt].first;
        }
        SampleRun run;
        run.duration = durations[durationAt].second;
        if (!offsets.empty()) {
            // Stops at the last entry. If 'ctts' covers fewer samples than there are, the rest get
            // offset 0, unlike 'stts', where a shortage throws.
            while (offsetLeft == 0 && offsetAt + 1 < offsets.size())
                offsetLeft = offsets[++offsetAt].first;
            run.displayOffset = offsetLeft ? offsets[offsetAt].second : 0;
        }
        // Samples that can go in one run: up to the next change of any table.
        uint32_t count = std::min(durationLeft, sampleCount - number + 1);
        if (!offsets.empty() && offsetLeft) count = std::min(count, offsetLeft);
        // Varying sizes or a sync table may change at any sample, so these tracks go one sample at
        // a time and AddSamples joins equal neighbours again.
        if (!constantSize || !allSync) count = 1;
        run.size = constantSize ? constantSize : sizes.U32();
        // The position in the sync list moves forward only, in step with the sample number, so the
        // list is taken to be ascending. Repeated numbers are skipped.
        if (!allSync) {
            while (syncAt < syncs.size() && syncs[syncAt] < number) ++syncAt;
            run.sync = syncAt < syncs.size() && syncs[syncAt] == number;
        }
        run.count = count;
        track.AddSamples(run);
        durationLeft -= count;
        if (!offsets.empty() && offsetLeft) offsetLeft -= count;
        number += count;
    }

    std::vector<uint64_t> chunkOffsets;
    {
        // If a file holds both tables, the 64-bit one is used.
        const bool wide = co64 != nullptr;
        PayloadReader r(wide ? *co64 : *stco);
        r.U32();
        for (uint32_t n = r.Count(wide ? 8 : 4), i = 0; i < n; ++i) {
            chunkOffsets.push_back(wide ? r.U64() : r.U32());
        }
    }
    std::vector<std::array<uint32_t, 3>> entries;
    {
        PayloadReader r(*stsc);
        r.U32();
        for (uint32_t n = r.Count(12), i = 0; i < n; ++i) {
            const uint32_t first = r.U32();
            const uint32_t perChunk = r.U32();
            entries.push_back({first, perChunk, r.U32()});
        }
    }
    // An 'stsc' entry stays in force until the next entry's first chunk, numbered from 1. For (1,
    // 30, 1) and (3, 12, 1) with four chunks, the chunks get 30, 30, 12 and 12 samples.
    size_t entry = 0;
    for (size_t i = 0; i < chunkOffsets.size(); ++i) {
        while (entry + 1 < entries.size() && entries[entry + 1][0] <= i + 1) ++entry;
        if (entries.empty()) throw MovieFormatError("chunks without stsc");
        const uint32_t description = entries[entry][2];
        // Description numbers count from 1, so 0 is invalid and a number equal to the table's size
        // is the last valid one.
        if (description == 0 || description > track.descriptions.size()) {
            throw MovieFormatError("chunk of no sample description");
        }
        track.chunks.push_back(Chunk{chunkOffsets[i], entries[entry][1], description});
    }
}

// Builds one track from its 'trak' atom. Header, media header, handler and sample table are
// required and throw when absent; edits, time code references and data references are optional.
Track ReadTrack(const AtomView& trakAtom) {
    Track track;
    const auto trak = ReadAtoms(trakAtom.payload, trakAtom.size);
    const AtomView* tkhd = FindAtom(trak, FourCC("tkhd"));
    const AtomView* mdia = FindAtom(trak, FourCC("mdia"));
    if (!tkhd || !mdia) throw MovieFormatError("track without header or media");
    {
        PayloadReader r(*tkhd);
        const uint8_t version = r.U8();
        r.Take(3);
        // Version 1 headers hold the two times and the duration in 64 bits, so the fields after
        // them lie further on: 16 bytes to skip here instead of 8, and 8 instead of 4 for the
        // duration.
        r.Take(version == 1 ? 16 : 8);
        track.id = int32_t(r.U32());
        r.Take(4);
        r.Take(version == 1 ? 8 : 4);
        r.Take(8 + 2 + 2);
        track.volume = int16_t(r.U16());
        r.Take(2 + 36);
        track.width = int32_t(r.U32());
        track.height = int32_t(r.U32());
    }
    if (const AtomView* edts = FindAtom(trak, FourCC("edts"))) {
        const auto children = ReadAtoms(edts->payload, edts->size);
        if (const AtomView* elst = FindAtom(children, FourCC("elst"))) {
            PayloadReader r(*elst);
            const uint8_t version = r.U8();
            r.Take(3);
            for (uint32_t n = r.Count(version == 1 ? 20 : 12), i = 0; i < n; ++i) {
                Edit edit;
                edit.duration = version == 1 ? int64_t(r.U64()) : int64_t(r.U32());
                // The 32-bit form goes through int32_t so that 0xFFFFFFFF becomes -1, an empty
                // edit, and not 4294967295.
                edit.mediaTime = version == 1 ? int64_t(r.U64()) : int64_t(int32_t(r.U32()));
                edit.rate = int32_t(r.U32());
                track.edits.push_back(edit);
            }
        }
    }
    if (const AtomView* tref = FindAtom(trak, FourCC("tref"))) {
        const auto children = ReadAtoms(tref->payload, tref->size);
        if (const AtomView* tmcd = FindAtom(children, FourCC("tmcd"))) {
            PayloadReader r(*tmcd);
            while (r.Left() >= 4) track.timecodeRefs.push_back(int32_t(r.U32()));
        }
    }
    const auto media = ReadAtoms(mdia->payload, mdia->size);
    const AtomView* mdhd = FindAtom(media, FourCC("mdhd"));
    const AtomView* hdlr = FindAtom(media, FourCC("hdlr"));
    const AtomView* minf = FindAtom(media, FourCC("minf"));
    if (!mdhd || !hdlr || !minf) throw MovieFormatError("media incomplete");
    {
        PayloadReader r(*mdhd);
        const uint8_t version = r.U8();
        r.Take(3);
        r.Take(version == 1 ? 16 : 8);
        track.timeScale = int32_t(r.U32());
    }
    {
        PayloadReader r(*hdlr);
        // Skips version, flags and the component type; the subtype that follows tells video, sound
        // and time code apart.
        r.Take(8);
        track.handler = r.U32();
    }
    const auto info = ReadAtoms(minf->payload, minf->size);
    if (const AtomView* dinf = FindAtom(info, FourCC("dinf"))) {
        const auto children = ReadAtoms(dinf->payload, dinf->size);
        if (const AtomView* dref = FindAtom(children, FourCC("dref"))) {
            // The list in the file replaces whatever a new Track starts with.
            track.dataRefs.clear();
            for (const AtomView& ref :
                 ReadAtoms(dref->payload + 8, dref->size >= 8 ? dref->size - 8 : 0)) {
                DataRef entry;
                const bool self =
                    ref.type == FourCC("alis") && ref.size >= 4 && (GetU32(ref.payload) & 1);
                entry.kind = self ? DataRef::Kind::Self : DataRef::Kind::Verbatim;
                // References to other files are kept as raw bytes with their header and written
                // back unchanged by WriteDataRefs, so their contents need not be understood.
                if (!self) entry.entry.assign(ref.payload - 8, ref.payload + ref.size);
                track.dataRefs.push_back(std::move(entry));
            }
            // A track keeps at least one data reference even when the file's list is empty.
            if (track.dataRefs.empty()) track.dataRefs.push_back(DataRef{});
        }
    }
    const AtomView* stbl = FindAtom(info, FourCC("stbl"));
    if (!stbl) throw MovieFormatError("media without sample table");
    ReadSampleTable(*stbl, track);
    return track;
}

}  // namespace

// Takes the contents of a 'moov' atom without its header, unlike WriteMoov, which returns the atom
// with it. Atoms that aren't looked up here are not kept and so are lost when the movie is written
// again.
Movie ReadMoov(const uint8_t* payload, size_t size) {
    Movie movie;
    const auto moov = ReadAtoms(payload, size);
    const AtomView* mvhd = FindAtom(moov, FourCC("mvhd"));
    if (!mvhd) throw MovieFormatError("movie without header");
    {
        PayloadReader r(*mvhd);
        const uint8_t version = r.U8();
        r.Take(3);
        r.Take(version == 1 ? 16 : 8);
        movie.timeScale = int32_t(r.U32());
    }
    for (const AtomView& atom : moov) {
        if (atom.type == FourCC("trak")) movie.tracks.push_back(ReadTrack(atom));
        if (atom.type == FourCC("udta")) {
            const auto data = ReadAtoms(atom.payload, atom.size);
            if (const AtomView* cmt = FindAtom(data, 0xA9636D74)) {
                PayloadReader r(*cmt);
                const uint16_t length = r.U16();
                r.U16();
                const uint8_t* text = r.Take(length);
                movie.sourceId.assign(reinterpret_cast<const char*>(text), length);
            }
        }
    }
    return movie;
}

// ---- the file ---------------------------------------------------------------

MovieFile::MovieFile(std::string path, int fd, const Layout& layout)
    : m_path(std::move(path)), m_fd(fd), m_layout(layout) {}

// Only closes the descriptor. Changes not yet stored with WriteMovie are not written here.
MovieFile::~MovieFile() {
    if (m_fd >= 0) ::close(m_fd);
}

// Writes all the bytes or throws. pwrite may write fewer bytes than asked or be interrupted by a
// signal, so the loop goes on from where it stopped.
void MovieFile::WriteAt(uint64_t offset, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(m_fd, p, size, off_t(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "movie write");
        }
        p += written;
        size -= size_t(written);
        offset += uint64_t(written);
    }
}

// Starts a new movie file, emptying one that already exists at the path. Returns null if it can't
// be opened or the leading atoms can't be written. The object owns the descriptor from its
// construction on, so early returns close it.
std::unique_ptr<MovieFile> MovieFile::Create(const std::string& path, const Layout& layout) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::unique_ptr<MovieFile> file(new MovieFile(path, fd, layout));
    AtomWriter w;
    const size_t ftyp = w.Begin(FourCC("ftyp"));
    w.U32(FourCC("qt  "));
    w.U32(0x20050300);
    w.U32(FourCC("qt  "));
    w.End(ftyp);
    // An atom can't be smaller than its 8-byte header, so smaller requests add nothing. The header
    // counts towards the request: 100 gives 8 bytes of header and 92 zeros.
    if (layout.freeBytesBeforeMdat >= 8) {
        const size_t free = w.Begin(FourCC("free"));
        w.Zeros(layout.freeBytesBeforeMdat - 8);
        w.End(free);
    }
    try {
        file->WriteAt(0, w.Data().data(), w.Size());
    } catch (const std::system_error&) {
        return nullptr;
    }
    // Must be set before StartMdat, which places its atoms at m_dataEnd.
    file->m_dataEnd = w.Size();
    file->StartMdat();
    file->m_changed = true;
    return file;
}

// Puts an empty 'wide' atom and an 'mdat' header at the end of the data. The 8 spare bytes let
// WriteMovie widen the header later without moving any media. With just the 20-byte 'ftyp' before
// it, 'wide' is at 20, 'mdat' at 28, and the first Append returns 36.
void MovieFile::StartMdat() {
    uint8_t header[16];
    PutU32(header, 8);
    PutU32(header + 4, FourCC("wide"));
    PutU32(header + 8, 8);
    PutU32(header + 12, FourCC("mdat"));
    WriteAt(m_dataEnd, header, sizeof header);
    m_wideBefore = true;
    m_mdatStart = m_dataEnd + 8;
    m_mdatHeader = 8;
    m_dataEnd += sizeof header;
    m_haveMdat = true;
}

// Opens an existing movie for reading and appending. It lists the top-level atoms, loads the movie
// atom and then decides where new media goes. On failure it returns null with the cause in result;
// nothing in the file is changed here.
std::unique_ptr<MovieFile> MovieFile::Open(const std::string& path, const Layout& layout,
                                           int32_t& result) {
    using namespace QTWrapper;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        result = errno == ENOENT ? kQTFileNotFound : kQTIOErr;
        return nullptr;
    }
    std::unique_ptr<MovieFile> file(new MovieFile(path, fd, layout));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result = kQTIOErr;
        return nullptr;
    }
    const uint64_t length = uint64_t(info.st_size);

    struct TopAtom {
        uint32_t type;
        uint64_t start;
        uint64_t size;
        uint32_t header;
    };
    std::vector<TopAtom> atoms;
    uint64_t at = 0;
    // Fewer than 8 bytes left at the end can't hold an atom header and are ignored.
    while (at + 8 <= length) {
        uint8_t header[16];
        if (::pread(fd, header, 8, off_t(at)) != 8) {
            result = kQTIOErr;
            return nullptr;
        }
        uint64_t size = GetU32(header);
        uint32_t headerSize = 8;
        // Size 1 means the real size follows the type in 64 bits, making the header 16 bytes. Size
        // 0 means the atom runs to the end of the file.
        if (size == 1) {
            if (at + 16 > length || ::pread(fd, header + 8, 8, off_t(at + 8)) != 8) {
                result = kQTInvalidMovie;
                return nullptr;
            }
            size = GetU64(header + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = length - at;
        }
        // Comparing with the remaining length avoids adding a 64-bit size from the file to at,
        // which could wrap. The lower bound also guarantees that at advances, so the loop ends.
        if (size < headerSize || size > length - at) {
            result = kQTInvalidMovie;
            return nullptr;
        }
        atoms.push_back(TopAtom{GetU32(header + 4), at, size, headerSize});
        at += size;
    }
    const auto moov = std::find_if(atoms.begin(), atoms.end(),
                                   [](const TopAtom& a) { return a.type == FourCC("moov"); });
    // The atom is read into memory in one piece, so its size is limited to 64 MiB before the
    // buffer is allocated.
    if (moov == atoms.end() || moov->size > (64u << 20)) {
        result = kQTInvalidMovie;
        return nullptr;
    }
    std::vector<uint8_t> payload(size_t(moov->size - moov->header));
    if (::pread(fd, payload.data(), payload.size(), off_t(moov->start + moov->header)) !=
        ssize_t(payload.size())) {
        result = kQTIOErr;
        return nullptr;
    }
    try {
        file->m_movie = ReadMoov(payload.data(), payload.size());
    } catch (const MovieFormatError&) {
        result = kQTInvalidMovie;
        return nullptr;
    }

    // New media data goes at the end of the last 'mdat' when the movie atom
    // follows it directly; otherwise into a new 'mdat' at the end, and the
    // old movie atom becomes free space.
    const size_t moovIndex = size_t(moov - atoms.begin());
    if (moovIndex + 1 == atoms.size() && moovIndex > 0 &&
        atoms[moovIndex - 1].type == FourCC("mdat")) {
        const TopAtom& mdat = atoms[moovIndex - 1];
        file->m_haveMdat = true;
        file->m_mdatStart = mdat.start;
        file->m_mdatHeader = mdat.header;
        // The spare header counts only if it is exactly 8 bytes and directly before 'mdat', since
        // WriteMovie will overwrite those very bytes.
        file->m_wideBefore = moovIndex >= 2 && atoms[moovIndex - 2].type == FourCC("wide") &&
                             atoms[moovIndex - 2].size == 8;
        // The media ends where the movie atom starts, so the first Append overwrites that atom.
        // From then on the file needs WriteMovie before it can be opened again.
        file->m_dataEnd = moov->start;
    } else {
        // The old atom lies where data can't grow over it, so its place is remembered until
        // WriteMovie has stored a new one. m_haveMdat is not set, which makes the next write start
        // a new 'mdat' at the end.
        file->m_oldMoovStart = int64_t(moov->start);
        file->m_oldMoovSize = moov->size;
        file->m_dataEnd = length;
    }
    result = kQTNoErr;
    return file;
}

// Adds media at the end of the open 'mdat' and returns its absolute file offset, the value a Chunk
// needs. The size in the 'mdat' header is not updated until WriteMovie.
uint64_t MovieFile::Append(const void* data, size_t size) {
    if (!m_haveMdat) StartMdat();
    const uint64_t offset = m_dataEnd;
    WriteAt(offset, data, size);
    m_dataEnd += size;
    m_changed = true;
    return offset;
}

// Stores the movie: first the final 'mdat' size, then the movie atom behind the data, then the cut
// to length, and last the retiring of an old movie atom. It may be called repeatedly, with more
// Append calls in between.
bool MovieFile::WriteMovie() {
    try {
        if (!m_haveMdat) StartMdat();
        const uint64_t mdatSize = m_dataEnd - m_mdatStart;
        uint8_t header[16];
        // A 16-byte header keeps its size in the second 8 bytes, so just those are rewritten.
        if (m_mdatHeader == 16) {
            PutU64(header, mdatSize);
            WriteAt(m_mdatStart + 8, header, 8);
        } else if (mdatSize <= UINT32_MAX) {
            PutU32(header, uint32_t(mdatSize));
            WriteAt(m_mdatStart, header, 4);
        } else if (m_wideBefore) {
            // The 'wide' atom before the media data becomes its 64-bit header.
            m_mdatStart -= 8;
            m_mdatHeader = 16;
            m_wideBefore = false;
            PutU32(header, 1);
            PutU32(header + 4, FourCC("mdat"));
            PutU64(header + 8, m_dataEnd - m_mdatStart);
            WriteAt(m_mdatStart, header, 16);
        } else {
            // More than 4294967295 bytes with no room for a 64-bit header can't be described; the
            // movie atom is not written.
            return false;
        }
        const std::vector<uint8_t> moov = WriteMoov(m_movie, m_layout.offsets64);
        // m_dataEnd stays at the end of the media, so a later Append overwrites this atom and the
        // next WriteMovie writes a new one after the added data.
        WriteAt(m_dataEnd, moov.data(), moov.size());
        // Removes what is left of a longer movie atom from before, which would otherwise trail
        // behind the new one as stray bytes.
        if (::ftruncate(m_fd, off_t(m_dataEnd + moov.size())) != 0) return false;
        // Done last, so that the old atom keeps its type until the new one is in place. Changing
        // just the type to 'free' leaves its size, and with it the position of all later atoms, as
        // it was.
        if (m_oldMoovStart >= 0) {
            uint8_t freeType[4];
            PutU32(freeType, FourCC("free"));
            WriteAt(uint64_t(m_oldMoovStart) + 4, freeType,
                    4);  // the type follows the 32-bit size field
            m_oldMoovStart = -1;
        }
        // Reached only when every step has succeeded; after a failure the file still counts as
        // changed.
        m_changed = false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qelsim::qtsim
