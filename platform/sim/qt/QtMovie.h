#pragma once

// The movie a storage holds: its tracks, their media's sample tables and data
// references, as the wrapper's operations build them; written as a 'moov'
// atom and read back from one. MovieFile is the file of a storage, laid out
// ftyp, [free], wide, mdat, moov.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qelsim::qtsim {

// A data reference of a media. Index 1 of every media is the movie file
// itself; the kinds that point into other files (an absolute-path alias) are
// further kinds here, written by WriteDataRef.
struct DataRef {
    enum class Kind {
        Self,     // the movie file ('alis' with the self-reference flag)
        Verbatim  // an entry read from a movie and written back as it was
    };
    Kind kind = Kind::Self;
    std::vector<uint8_t> entry;  // Verbatim: the whole dref entry
};

// Consecutive samples alike in size, duration, display offset and sync.
struct SampleRun {
    uint32_t count = 0;
    uint32_t size = 0;
    uint32_t duration = 0;
    int32_t displayOffset = 0;
    bool sync = true;
};

struct Chunk {
    uint64_t offset = 0;
    uint32_t samples = 0;
    uint32_t description = 1;  // 1-based index into the descriptions
};

struct Edit {
    int64_t duration = 0;   // movie time scale
    int64_t mediaTime = 0;  // -1: an empty edit
    int32_t rate = 0x10000;
};

struct Track {
    int32_t id = 0;
    uint32_t handler = 0;  // 'vide', 'soun', 'tmcd'; 0 before NewTrackMedia
    int32_t width = 0;     // 16.16
    int32_t height = 0;    // 16.16
    int16_t volume = 0;    // 8.8
    int32_t timeScale = 0;
    bool editing = false;
    std::vector<std::vector<uint8_t>> descriptions;  // whole stsd entries
    std::vector<SampleRun> runs;
    std::vector<Chunk> chunks;
    std::vector<Edit> edits;
    std::vector<DataRef> dataRefs{DataRef{}};
    std::vector<int32_t> timecodeRefs;  // 'tref' 'tmcd'

    int64_t MediaDuration() const;
    uint64_t SampleCount() const;
    int64_t EditsDuration() const;
    // Appends samples, merging with the last run when alike.
    void AddSamples(const SampleRun& run);
};

struct Movie {
    int32_t timeScale = 600;
    std::vector<Track> tracks;
    std::string sourceId;  // user data '\xA9cmt'

    Track* Find(int32_t id);
    int32_t NextTrackId() const;
    int64_t Duration() const;  // the longest track, movie time scale
};

// The 'moov' atom of a movie, whole. Chunk offsets as 'co64' when one needs
// more than 32 bits or offsets64 is set.
std::vector<uint8_t> WriteMoov(const Movie& movie, bool offsets64);
// The movie of a 'moov' atom's payload; MovieFormatError when malformed.
Movie ReadMoov(const uint8_t* payload, size_t size);

// Video sample description entries.
struct VideoDescription {
    uint32_t format = 0;
    int16_t dataRefIndex = 1;
    int16_t width = 0;
    int16_t height = 0;
    int16_t depth = 24;
    std::string compressorName;
    std::vector<std::vector<uint8_t>> extensions;  // whole atoms after the fixed part
};
std::vector<uint8_t> WriteVideoDescription(const VideoDescription& description);
// Width and height of an entry, false when it is not a video entry.
bool ReadVideoSize(const std::vector<uint8_t>& entry, int16_t& width, int16_t& height);
// The entry with its atom of type replaced by atom (added when missing).
std::vector<uint8_t> ReplaceExtension(const std::vector<uint8_t>& entry, uint32_t type,
                                      const std::vector<uint8_t>& atom);

std::vector<uint8_t> WriteSoundDescription(uint32_t format, int16_t dataRefIndex, int32_t channels,
                                           int32_t bits, int32_t rate);
std::vector<uint8_t> WriteTimecodeDescription(int32_t timeScale, int32_t frameDuration,
                                              bool dropFrame, int32_t framesPerSecond);

// The file of one movie storage. Media data is appended to the last 'mdat';
// WriteMovie puts the movie atom after it (replacing an older one there) and
// cuts the file after it.
class MovieFile {
public:
    struct Layout {
        uint32_t freeBytesBeforeMdat = 0;
        bool offsets64 = false;
    };
    // A new file at path (replacing one there); nullptr and errno when it
    // cannot be made.
    static std::unique_ptr<MovieFile> Create(const std::string& path, const Layout& layout);
    // An existing movie: result kQTFileNotFound, kQTInvalidMovie or kQTIOErr
    // when it cannot be opened.
    static std::unique_ptr<MovieFile> Open(const std::string& path, const Layout& layout,
                                           int32_t& result);
    ~MovieFile();
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    const std::string& Path() const { return m_path; }
    Movie& Content() { return m_movie; }
    bool Changed() const { return m_changed; }
    void MarkChanged() { m_changed = true; }

    // The file offset the bytes were written at; throws MovieFormatError or
    // std::system_error on failure.
    uint64_t Append(const void* data, size_t size);
    // Writes the movie atom; false on an I/O failure.
    bool WriteMovie();

private:
    MovieFile(std::string path, int fd, const Layout& layout);
    void StartMdat();
    void WriteAt(uint64_t offset, const void* data, size_t size);

    std::string m_path;
    int m_fd = -1;
    Layout m_layout;
    Movie m_movie;
    bool m_changed = false;
    bool m_haveMdat = false;
    uint64_t m_mdatStart = 0;  // offset of the mdat header
    uint32_t m_mdatHeader = 8;
    bool m_wideBefore = false;
    uint64_t m_dataEnd = 0;       // where the next bytes go
    int64_t m_oldMoovStart = -1;  // a movie atom before the media data, to be freed
    uint64_t m_oldMoovSize = 0;
};

}  // namespace qelsim::qtsim
