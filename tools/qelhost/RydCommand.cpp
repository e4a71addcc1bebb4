/*
 * Generates a sequence of video, tones and captions, exports it with RydExporter, then reads the
 * finished file back to report on its tracks. The codec and rate options select one row of the
 * compression table, which gives both the exporter's compression id and the extension of the
 * copied-out video. The project format is set before the sequence is built and exported. Reading
 * back is also a check: a file that cannot be parsed raises HostError even though the export
 * itself returned OK.
 */
#include "RydCommand.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ProjectGlobals.h"
#include "qelsim/Engine.h"
#include "qelsim/FileMgr.h"

#include "HostProgress.h"
#include "ImportExport/RydExport/RydExporter.h"
#include "support/CaptionPackets.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

// The RYD file's tracks: 0 video, 4 ANC, 8 to 15 the audio pairs.
constexpr uint8_t kVideoTrack = 0;
constexpr uint8_t kAncTrack = 4;
constexpr uint8_t kFirstAudioTrack = 8;

struct Compression {
    const char* codec;
    const char* rate;
    uint32_t vcid;
    const char* extension;  // of the video track copied out
};

constexpr Compression kCompressions[] = {
    {"mpeg2", "25", 4003, ".m2v"},  // XDCAM HD 25, 1440 x 1080i
    {"mpeg2", "29.97", 4004, ".m2v"},
    {"avc", "25", 4303, ".h264"},  // AVC LongG 25, 1440 x 1080i
    {"avc", "29.97", 4304, ".h264"},
};

// The four codec and rate pairs that RunRyd offers each have a row here. Any other pair falls
// through to the first row, MPEG-2 at 25.
const Compression& CompressionOf(const std::string& codec, const std::string& rate) {
    for (const Compression& c : kCompressions) {
        if (codec == c.codec && rate == c.rate) return c;
    }
    return kCompressions[0];
}

// Every clip starts at 0 and uses the whole of its media, so all tracks end together at `frames`.
// With audioTracks 0 the loop adds no sound.
qeltest::Sequence MakeSequence(int32_t frames, int16_t audioTracks, bool ntsc) {
    qeltest::SequenceBuilder b(ntsc ? ER_29_97 : ER_25);
    b.Video(1).Clip(b.VideoMedia(frames), 0, frames);
    for (int16_t n = 1; n <= audioTracks; ++n) b.Audio(n).Clip(b.AudioMedia(frames), 0, frames);
    AComposition* data = b.DataMedia(frames);
    qeltest::SetCaptions(data, frames, ntsc ? 4 : 3);
    b.Data(1).Clip(data, 0, frames);
    return b.Build();
}

}  // namespace

void RunRyd(const Options& options, std::ostream& out) {
    const std::filesystem::path path = std::filesystem::absolute(options.Required("out"));
    const int32_t frames = options.Number("frames", 50, 1, 1000);
    const std::string rate = options.Choice("rate", {"25", "29.97"});
    const std::string codec = options.Choice("codec", {"mpeg2", "avc"});
    const auto audioTracks = int16_t(options.Number("audio-tracks", 4, 0, 16));
    const Compression& compression = CompressionOf(codec, rate);
    const bool ntsc = rate == "29.97";

    QelTargetFormat project;
    project.trueRate = ntsc ? 30000.0 / 1001.0 : 25.0;
    project.videoFormat = kVideoFormat_1080i;
    qelsim::SetTargetFormat(project);
    qeltest::Sequence sequence = MakeSequence(frames, audioTracks, ntsc);

    SetPropogateRydErrors(true);  // the error itself, not only its status
    HostProgress progress;
    const RydExportSetting setting(compression.vcid, 24, 48000, false, false, false);
    // Destroys the exporter on every way out, including the HostErrors thrown below. It is
    // declared after the sequence, the progress and the setting, so it goes before the objects it
    // was given.
    struct Owner {
        RydExporter* exporter;
        ~Owner() { RydExporter::DestroyRydExporter(exporter); }
    } owner{RydExporter::CreateRydExporter(sequence, nullptr, path.u16string().c_str(), setting,
                                           &progress, false)};
    const RydExporter::RydExportStatus status = owner.exporter->Export();
    if (status != RydExporter::kRydExportOK) {
        throw HostError("the export ended with status " + std::to_string(int(status)));
    }

    const qelsim::RydFile file = qelsim::ReadRydFile(path.string());
    if (!file.ok) throw HostError("the file cannot be read back: " + file.error);
    const std::string video = path.string() + compression.extension;
    const std::vector<uint8_t> pictures = file.TrackData(kVideoTrack);
    std::ofstream(video, std::ios::binary)
        .write(reinterpret_cast<const char*>(pictures.data()), std::streamsize(pictures.size()));

    out << "ryd: " << path.string() << "  " << codec << " " << rate << "  "
        << std::filesystem::file_size(path) << " bytes\n";
    out << "  track 0  video  " << file.Blocks(kVideoTrack).size() << " pictures  -> " << video
        << "\n";
    out << "  track 4  anc  " << file.TrackData(kAncTrack).size() / 16424 << " packets\n";
    // Only the audio tracks present in the file are listed. A sample size of 0 is replaced by 1,
    // which avoids a division by zero and prints the byte count instead.
    for (uint8_t t = kFirstAudioTrack; t < kFirstAudioTrack + 8; ++t) {
        const qelsim::RydTrack* track = file.Track(t);
        if (track == nullptr) continue;
        out << "  track " << int(t) << "  audio  "
            << file.TrackData(t).size() / (track->sampleSize ? track->sampleSize : 1)
            << " stereo samples\n";
    }
}

}  // namespace qelhost
