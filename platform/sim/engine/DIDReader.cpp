// The engine's picture readers and file mappers: the frames of a media file's
// video stream as libavformat finds them (their byte offsets, sizes and
// timestamps), read once per file and kept while the file is unchanged.
//
// The mapper maps the file sample by sample: no frame index, one entry a
// frame in file order, each entry's display offset from its timestamps.

#include "engine/DIDReader.h"

#include <map>
#include <mutex>

#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "core/FileLocator.h"
#include "core/XError.h"
#include "qelsim/Sim.h"

namespace {

// Offset and size are bytes in the file, while pts and dts count in the stream's time base.
struct FrameEntry {
    int64_t offset = 0;
    int64_t size = 0;
    int64_t pts = 0;
    int64_t dts = 0;
};

// The file size and modification time record which state of the file the frames were read from;
// FramesOf compares them before using an entry again.
struct FileFrames {
    int64_t fileSize = 0;
    int64_t modified = 0;
    uint32_t wrapper = 0;
    int64_t frameDuration = 1;  // in the stream's time base
    std::vector<FrameEntry> frames;
};

struct InputCloser {
    // The library takes the pointer's address and sets it to null, which here affects only the
    // parameter.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

[[noreturn]] void Unreadable(const std::string& path) {
    +XError("CORE_UNABLE_TO_DO").AddParam("str path", path);
}

// The frames of the n-th (from 1) video stream of the file.
std::shared_ptr<const FileFrames> ReadFrames(const std::string& path, int32_t videoStream,
                                             int64_t fileSize, int64_t modified) {
    AVFormatContext* opened = nullptr;
    // A failed open frees its own context, so the owning pointer is needed only from the next line
    // on.
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) Unreadable(path);
    const std::unique_ptr<AVFormatContext, InputCloser> input(opened);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) Unreadable(path);
    int index = -1;
    // Only video streams are counted: among audio, video, audio, video, stream number 2 gives
    // index 3.
    for (unsigned i = 0, seen = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if (int32_t(++seen) == videoStream) {
            index = int(i);
            break;
        }
    }
    if (index < 0) Unreadable(path);
    const AVStream* stream = input->streams[index];

    auto frames = std::make_shared<FileFrames>();
    frames->fileSize = fileSize;
    frames->modified = modified;
    frames->wrapper = std::string(input->iformat->name) == "mxf" ? 0x4D584631u : 0u;  // 'MXF1'
    // The average rate is preferred; r_frame_rate stands in when the container gives none.
    const AVRational rate =
        stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        // Converts one frame to time base units: 25 frames a second in a 1/90000 time base give
        // 3600. The minimum of 1, like the field's default, keeps the division in
        // GetDiskToDisplayOffset from hitting zero.
        frames->frameDuration = std::max<int64_t>(
            1, av_rescale_q(1, AVRational{rate.den, rate.num}, stream->time_base));
    }
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    if (!packet) Unreadable(path);
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            if (packet->pos < 0) Unreadable(path);  // a stream whose frames have no place
            // A missing timestamp is taken from the other one, so a packet with only one of them
            // gets a display offset of 0.
            const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
            const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : dts;
            frames->frames.push_back(FrameEntry{packet->pos, packet->size, pts, dts});
        }
        // The same packet is used for each read, so its payload is let go here for the skipped
        // streams too.
        av_packet_unref(packet.get());
    }
    return frames;
}

// Keyed by path and video stream number, so two streams of one file have separate entries.
struct Cache {
    std::mutex mutex;
    std::map<std::pair<std::string, int32_t>, std::shared_ptr<const FileFrames>> files;
};
Cache& cache() {
    static auto* c = new Cache;
    return *c;
}
const qelsim::ResetRegistrar g_reset([] {
    std::lock_guard lock(cache().mutex);
    cache().files.clear();
});

// Returns the kept frames if the file's size and modification time still match, and reads the file
// again otherwise. A caller's shared pointer stays valid when the entry is later replaced or the
// cache is cleared.
std::shared_ptr<const FileFrames> FramesOf(const std::string& path, int32_t videoStream) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Unreadable(path);
    // Combined into nanoseconds, so that a rewrite within the same second can be told apart where
    // the file system records it.
    const int64_t modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const auto key = std::make_pair(path, videoStream);
    {
        // The lock is dropped before the file is read, so a long read does not hold up other
        // files. Two threads may then read the same file at once; the later one replaces the entry
        // and each keeps a complete result.
        std::lock_guard lock(cache().mutex);
        auto found = cache().files.find(key);
        if (found != cache().files.end() && found->second->fileSize == st.st_size &&
            found->second->modified == modified) {
            return found->second;
        }
    }
    auto frames = ReadFrames(path, videoStream, st.st_size, modified);
    std::lock_guard lock(cache().mutex);
    cache().files[key] = frames;
    return frames;
}

class SampleMapper : public AFileMapper {
public:
    explicit SampleMapper(std::shared_ptr<const FileFrames> frames) : m_frames(std::move(frames)) {}

    bool HasFrameIndex() const override { return false; }
    bool MapsSamplesOnly() const override { return true; }
    int64_t GetReorder(int64_t entry) const override {
        // Called for its range check alone: a bad entry raises here as it does in the other
        // lookups.
        At(entry);
        return 0;
    }
    const AFrameIndex* GetFrameIndex() const override { return nullptr; }
    int64_t GetOffset(int64_t entry) const override { return At(entry).offset; }
    int64_t GetSampleSize(int64_t sample, int32_t count) const override {
        int64_t total = 0;
        // Adds up consecutive entries, each checked, so a run reaching past the last frame raises.
        // A count of 0 gives 0 without a check.
        for (int32_t i = 0; i < count; ++i) total += At(sample + i).size;
        return total;
    }
    int64_t GetDiskToDisplayOffset(int64_t entry) const override {
        const FrameEntry& frame = At(entry);
        // How many frames later an entry is shown than decoded: pts 7200 and dts 0 at 3600 a frame
        // give 2. The integer division drops any fraction.
        return (frame.pts - frame.dts) / m_frames->frameDuration;
    }

    const FrameEntry& At(int64_t entry) const {
        // The negative test comes first, since a negative entry would turn into a huge value when
        // made unsigned.
        if (entry < 0 || uint64_t(entry) >= m_frames->frames.size()) {
            +XError("CORE_INDEX_OUT_OF_RANGE").AddParam("int64 index", entry);
        }
        return m_frames->frames[size_t(entry)];
    }

private:
    std::shared_ptr<const FileFrames> m_frames;
};

class FileStream : public AStream {
public:
    FileStream(std::string path, int64_t length) : AStream(std::move(path), length) {}
};

}  // namespace

AStream::~AStream() = default;
AStreamCreator::~AStreamCreator() = default;
AFrameIndex::~AFrameIndex() = default;
AFileMapper::~AFileMapper() = default;

AStream* OpenFileStream(const AFileLocator* file, int32_t, _TrackLabel_t, AComposition*,
                        _TrackLabel_t, int32_t, void*, bool) {
    if (!file) +XError("CORE_BAD_PATH");
    const int64_t length = file->GetFileSize();  // raises "FILE_NOT_FOUND"
    return new FileStream(file->GetPosixPath(), length);
}

DIDReader* DIDReader::New(AComposition*, AStream* stream, _TrackLabel_t label, void*,
                          ExactEditRate_t, AStreamCreator*, bool) {
    if (!stream) +XError("CORE_UNABLE_TO_DO").AddParam("str path", "");
    // Track numbers count from 1, as the video stream number in ReadFrames does.
    if (label.kind != kTrackKindVideo || label.number < 1) {
        +XError("CORE_UNABLE_TO_DO").AddParam("str path", stream->GetPosixPath());
    }
    auto frames = FramesOf(stream->GetPosixPath(), label.number);
    // Read before the move below, which leaves frames empty.
    const uint32_t wrapper = frames->wrapper;
    auto mapper = std::make_unique<SampleMapper>(std::move(frames));
    auto* reader = new DIDReader;
    reader->m_wrapper = wrapper;
    reader->mp_mapper = std::move(mapper);
    return reader;
}

DIDReader::~DIDReader() = default;

// Deletes the object itself, so it suits only readers made on the heap, as New does, and the
// pointer must not be used afterwards.
void DIDReader::Dispose() { delete this; }

int64_t DIDReader::GetPhysicalFileSampleOffset(int64_t sample) const {
    // The cast relies on New having installed a SampleMapper. At raises for a sample outside the
    // file's frames.
    return static_cast<const SampleMapper*>(mp_mapper.get())->At(sample).offset;
}

uint32_t DIDReader::GetAttribute(uint32_t attribute) const {
    // Attributes other than the compression one read as 0, which is also the value for a file that
    // is not MXF.
    return attribute == kReaderCompressionAttribute ? m_wrapper : 0;
}
