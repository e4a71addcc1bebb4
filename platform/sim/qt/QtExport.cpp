// The export from procedures: every sample of the data sources pulled through
// the data callback on the calling thread, rendered video coded for the
// export codec, and the movie written at the end.

#include <algorithm>
#include <string>

#include "core/FourCC.h"
#include "qelsim/Sim.h"

#include "qt/QtAtoms.h"
#include "qt/QtFrameEncoder.h"
#include "qt/QtSession.h"
#include "sim/Kit.h"

namespace qelsim::qtsim {

using namespace QTWrapper;

namespace {

// Computes a * b / c rounded to the nearest whole number, for values that are not negative and c
// above 0. The 128-bit product keeps long exports from overflowing. Scaled(1000, 600, 23976) is
// 25.03 and gives 25.
int64_t Scaled(int64_t a, int64_t b, int64_t c) {
    const __int128 product = __int128(a) * b;
    return int64_t((product + c / 2) / c);
}

void LogCallback(const char* call, std::vector<std::string> arguments, int32_t answer) {
    detail::LogCall(
        LoggedCall{kQtComponent, call, std::move(arguments), std::to_string(answer), 0});
}

// One sample pulled through the data callback.
struct Pulled {
    int32_t status = kQTNoErr;  // 0, kQTEndOfData, or what stops the export
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

// A failed call counts before the answer, and the answer before the data. End of data therefore
// comes back as a status, not as an error of its own. The data pointer is the callback's own and
// is not copied here, so the caller uses it up before pulling again.
Pulled Pull(IQTExportDataCallback* callback, int32_t trackId, int32_t time) {
    Pulled pulled;
    int16_t answer = 0;
    int32_t actual = 0, size = 0, count = 0;
    void* data = nullptr;
    const int32_t result = callback->GetData(&answer, trackId, time, &actual, &size, &count, &data);
    LogCallback("callback.GetData", {std::to_string(trackId), std::to_string(time)},
                NUXFAILED(result) ? result : answer);
    if (NUXFAILED(result)) {
        pulled.status = kQTInternal;
    } else if (answer != 0) {
        pulled.status = answer;
    } else if (!data || size <= 0) {
        pulled.status = kQTInternal;  // "data" of no bytes
    } else {
        pulled.data = static_cast<const uint8_t*>(data);
        pulled.size = size;
    }
    return pulled;
}

// The progress callback's answer; message 0 starts, 1 goes on, 2 ends.
int32_t Report(IQTProgressCallback* callback, int16_t message, int32_t percent16_16) {
    if (!callback) return kQTNoErr;
    int16_t answer = 0;
    const int32_t result = callback->Progress(&answer, message, 0, percent16_16);
    LogCallback("callback.Progress", {std::to_string(message), std::to_string(percent16_16)},
                NUXFAILED(result) ? result : answer);
    if (NUXFAILED(result)) return kQTInternal;
    // A cancel is the one answer that stops the export; other answers count as going on.
    return answer == kQTUserCanceled ? kQTUserCanceled : kQTNoErr;
}

}  // namespace

int32_t Session::ExportFromProcedures(const std::string& path) {
    // The callbacks run on this same thread in the middle of an export and can call back into the
    // session. A second run would share the file and the data sources with the first, so it is
    // refused.
    if (m_exporting) {
        ReportFault("QuickTime wrapper: ExportFromProcedures called from inside an export");
        return kQTParamErr;
    }
    if (!m_dataCallback || path.empty()) return kQTParamErr;
    m_exporting = true;
    const ExportThreadMark mark;
    int32_t status = kQTInternal;
    // The encoder and the atom code report some failures by throwing. Catching here turns them
    // into a status and makes sure that the cleanup below runs, without which later exports would
    // be refused.
    try {
        status = RunExport(path);
    } catch (...) {
        status = kQTInternal;
    }
    m_exporting = false;
    if (status != kQTNoErr) m_file.reset();  // what was written stays, without a movie atom
    // The data sources serve one run, successful or not; the next export needs them added again.
    // The early returns above leave them in place.
    m_dataSources.clear();
    return status;
}

int32_t Session::RunExport(const std::string& path) {
    // The callbacks stay alive for the export even when they are cleared inside it.
    const NUXPtr<IQTExportDataCallback> callback = m_dataCallback;
    const NUXPtr<IQTProgressCallback> progress = m_progressCallback;

    int32_t frameCount = 0, audioRate = 0, timeScale = 0;
    const int32_t info = callback->GetExportInfo(nullptr, &frameCount, &audioRate, &timeScale);
    LogCallback("callback.GetExportInfo",
                {std::to_string(frameCount), std::to_string(audioRate), std::to_string(timeScale)},
                info);
    if (NUXFAILED(info)) return kQTInternal;
    // The time scale is a divisor below, so it must be above 0. One frame lasts 1000 of its units:
    // 25000 means 25 frames a second. A frame count of 0 is allowed and skips the frame loop.
    if (timeScale <= 0 || frameCount < 0) return kQTParamErr;

    // The storage made for this path (by CreateMovieStorage) takes the
    // export; otherwise a new one is made.
    if (!m_file || m_file->Path() != path) {
        // A storage open for another path is ended before the new one takes its place in m_file.
        if (m_file) EndStorage(true);
        if (CreateMovieStorage(path) != kQTNoErr) return kQTIOErr;
    }
    Movie& movie = m_file->Content();
    movie.timeScale = timeScale;

    struct Source {
        DataSource data;
        std::unique_ptr<FrameEncoder> encoder;
        uint32_t description = 1;
        int64_t frameDuration = 0;  // video: one frame in the source's time scale
        int64_t delivered = 0;      // sound: samples
        SoundFormat sound;
        bool ended = false;
    };
    std::vector<Source> sources;
    for (const DataSource& data : m_dataSources) {
        // Each track is added within this loop, so the check catches two data sources with the
        // same id as well as a track already in the storage.
        if (movie.Find(data.trackId)) return kQTParamErr;
        Source source;
        source.data = data;
        Track track;
        track.id = data.trackId;
        track.handler = data.mediaType;
        track.timeScale = data.timeScale;
        if (data.mediaType == kQTVideoMediaType) {
            // With a movie time scale of 25000 and a source time scale of 600, one frame lasts
            // 1000 * 600 / 25000 = 24 units. The lower limit of 1 keeps a coarse source time scale
            // from giving frames of no length.
            source.frameDuration = std::max<int64_t>(1, Scaled(1000, data.timeScale, timeScale));
            // Both conditions are needed for 8-byte pixels; otherwise the frames are pulled at 4
            // bytes a pixel and go through an encoder.
            const bool deep = data.video.depth > 32 && PixelFormatAccepted(FourCC("NVZ3"));
            VideoDescription description;
            description.dataRefIndex = 1;
            description.width = data.video.width;
            description.height = data.video.height;
            if (deep) {
                // 16 bits per component, kept as they come.
                description.format = FourCC("b64a");
                description.depth = 64;
                description.compressorName = "None";
            } else {
                int32_t result = kQTNoErr;
                source.encoder =
                    FrameEncoder::For(m_exportCodec, data.video.width, data.video.height,
                                      data.timeScale, int32_t(source.frameDuration), &result);
                if (!source.encoder) return result;
                // The format comes from the encoder and not from m_exportCodec, because For falls
                // back to raw frames for a codec it has no coding for.
                description.format = source.encoder->FourChar();
                description.depth = source.encoder->Depth();
                description.compressorName = source.encoder->CompressorName();
            }
            // Track sizes are 16.16 fixed point: a width of 1920 becomes 0x07800000.
            track.width = int32_t(data.video.width) << 16;
            track.height = int32_t(data.video.height) << 16;
            track.descriptions.push_back(WriteVideoDescription(description));
        } else {
            source.sound = FormatOf(data.trackId);
            // This is 1.0 in 8.8 fixed point, full volume.
            track.volume = 0x100;
            track.descriptions.push_back(SoundEntry(track, source.sound, 1));
        }
        movie.tracks.push_back(std::move(track));
        sources.push_back(std::move(source));
    }
    m_file->MarkChanged();

    // Tracks are looked up by id each time, so no source holds a pointer that could go stale as
    // the track list grows.
    auto trackOf = [&](const Source& source) -> Track& { return *movie.Find(source.data.trackId); };
    // One frame in need not mean one sample out: the encoder may answer none, or several at once.
    // Each sample gets its own chunk and lasts one frame.
    auto addVideo = [&](Source& source, const std::vector<std::vector<uint8_t>>& samples) {
        Track& track = trackOf(source);
        for (const auto& sample : samples) {
            const uint64_t offset = m_file->Append(sample.data(), sample.size());
            track.chunks.push_back(Chunk{offset, 1, 1});
            track.AddSamples(
                SampleRun{1, uint32_t(sample.size()), uint32_t(source.frameDuration), 0, true});
        }
    };

    if (int32_t r = Report(progress.Get(), 0, 0); r != kQTNoErr) return r;
    // Each round takes one frame of each video source and the sound up to that frame's end, so
    // picture and sound lie close together in the file.
    for (int32_t frame = 0; frame < frameCount; ++frame) {
        for (Source& source : sources) {
            if (source.ended) continue;
            if (source.data.mediaType == kQTVideoMediaType) {
                const Pulled pulled = Pull(callback.Get(), source.data.trackId,
                                           int32_t(frame * source.frameDuration));
                if (pulled.status == kQTEndOfData) {
                    // This ends one source only; the others go on, and progress still runs to the
                    // last frame.
                    source.ended = true;
                    continue;
                }
                if (pulled.status != kQTNoErr) return pulled.status;
                const int64_t pixels = int64_t(source.data.video.width) * source.data.video.height;
                if (source.encoder) {
                    // The encoder reads width * height * 4 bytes without knowing the real size, so
                    // the size has to match exactly: 1920 by 1080 needs 8294400.
                    if (pulled.size != pixels * 4) return kQTInternal;
                    addVideo(source, source.encoder->Encode(pulled.data));
                } else {
                    if (pulled.size != pixels * 8) return kQTInternal;
                    addVideo(source,
                             {std::vector<uint8_t>(pulled.data, pulled.data + pulled.size)});
                }
                continue;
            }
            // Sound up to the end of this frame.
            const int64_t target =
                Scaled(int64_t(frame + 1) * 1000, source.data.timeScale, timeScale);
            const int64_t frameBytes = int64_t(source.sound.channels) * source.sound.bytesPerSample;
            // The callback decides how much it hands over. A pull may pass the target, and the
            // following frames then pull less or nothing until the target catches up.
            while (source.delivered < target) {
                const Pulled pulled = Pull(callback.Get(), source.data.trackId,
                                           int32_t(std::min<int64_t>(source.delivered, INT32_MAX)));
                if (pulled.status == kQTEndOfData) {
                    source.ended = true;
                    break;
                }
                if (pulled.status != kQTNoErr) return pulled.status;
                // Only whole sample frames are taken: with two channels of 2 bytes, a block of
                // 4098 bytes is refused.
                if (pulled.size % frameBytes != 0) return kQTInternal;
                const int64_t samples = pulled.size / frameBytes;
                if (AddSoundChunk(trackOf(source), source.sound, pulled.data, pulled.size,
                                  samples) != kQTNoErr) {
                    return kQTInternal;
                }
                source.delivered += samples;
            }
        }
        // Progress is 16.16 fixed point with 0x10000 as the end: the first of four frames reports
        // 0x4000.
        const int32_t percent = int32_t(Scaled(frame + 1, 0x10000, frameCount));
        if (int32_t r = Report(progress.Get(), 1, percent); r != kQTNoErr) return r;
    }
    // Encoders may still hold frames back. They have to come out before the edits below are made,
    // or MediaDuration would miss them.
    for (Source& source : sources) {
        if (source.encoder) addVideo(source, source.encoder->Flush());
    }

    // Each track plays its whole media; the sound no longer than the frames.
    for (Source& source : sources) {
        Track& track = trackOf(source);
        int64_t media = track.MediaDuration();
        if (source.data.mediaType == kQTSoundMediaType) {
            // The last pull may have run past the final frame. The edit leaves that extra sound
            // unplayed, though its samples stay in the file.
            media = std::min(media,
                             Scaled(int64_t(frameCount) * 1000, source.data.timeScale, timeScale));
        }
        // The edit's length is in the movie's time scale: 240 units at 600 become 10000 at 25000,
        // which is ten frames. A track without media gets no edit.
        if (media > 0)
            track.edits.push_back(Edit{Scaled(media, timeScale, track.timeScale), 0, 0x10000});
    }
    // A cancel at this last message still fails the export, since the storage has not been ended
    // yet.
    if (int32_t r = Report(progress.Get(), 2, 0x10000); r != kQTNoErr) return r;
    return EndStorage(true) == kQTNoErr ? kQTNoErr : kQTIOErr;
}

}  // namespace qelsim::qtsim
