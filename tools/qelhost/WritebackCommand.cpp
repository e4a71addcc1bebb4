/*
 * Writes a generated composition out as media files through IXA_Exporter and, when a frame range
 * is given, replaces that range in place from a second composition. The presence of the range
 * decides the raster, the writer's script and the compression, so it is parsed before anything
 * else is set up. Project format, writer and play capabilities are global to the simulated engine
 * and must be in place before the first export. The second pass uses the same exporter, writer
 * UID, folder and name as the first, which is how it meets the files already written.
 */
#include "WritebackCommand.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/PrecomputeChooser.h"
#include "engine/ProjectGlobals.h"
#include "engine/ProjectType.h"
#include "ixa/IXAImageFormat.h"
#include "qelsim/Engine.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Kov.h"
#include "qelsim/Nux.h"
#include "qelsim/ProjectType.h"

#include "HostProgress.h"
#include "HostProject.h"
#include "ImportExport/IXAExport/IXAExporter.h"
#include "ImportExport/IXAExport/PartialReplacement.h"
#include "ImportExport/IXAExport/TargetFormat.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

namespace P = IXAWriterParam;

// The writer plug-in the host writes back through.
constexpr _nuxUID kHostWriter = NUXUIDFromString("51E4B0C7-2D8A-4F3B-9C61-7A0E5D2B8F14");
constexpr _nuxUID kPcmCoding = NUXUIDFromString("04020201-0000-0000-060E-2B3404010101");

// Whole-file writebacks write raw pictures of a small raster; a writeback that
// is then partly replaced writes Hexor HQ, which the writer replaces in place
// and which the toolkit has at 1920x1080 only.
struct Raster {
    int16_t width;
    int16_t height;
    videoFormat_t videoFormat;
};
constexpr Raster kRawRaster{320, 180, kVideoFormat_Other};
constexpr Raster kHexorRaster{1920, 1080, kVideoFormat_1080p};
// The compression label here is the same as in kHexorFormats, and the size and rate agree with
// kHexorRaster and with the lookup in HexorHQ(). A change to one has to be carried to the others.
const char* const kHexorDescriptor =
    "{\"descriptor\": {\"compression\": \"urn:smpte:ul:060e2b34.0401010d.04010202.03010000\", "
    "\"sampledwidth\": 1920, \"sampledheight\": 1080, \"framelayout\": 0, "
    "\"samplerate\": \"25/1\"}}";
const char* const kHexorFormats =
    "[{\"descriptor\":{\"compression\":\"urn:smpte:ul:060e2b34.0401010d.04010202.03010000\"}}]";
// Where the changed composition's clips start in their media.
constexpr int32_t kChangedStart = 100;

// The cast keeps the bit pattern and the type tag keeps the sign: -1 is stored as 0xFFFFFFFF and
// tagged as a signed value.
qelsim::IxaParameter Number(int32_t value) {
    return {NUXTypeID_SInt32, qelsim::NuxUInt32Bytes(static_cast<uint32_t>(value))};
}
qelsim::IxaParameter Id(const _nuxUID& id) { return {NUXTypeID_UID, qelsim::NuxUIDBytes(id)}; }
// Rate(25, 1) yields the 32-bit values 8, 25 and 1, so 12 bytes in all. The 8 equals the byte
// length of the two values after it, and the numerator must come first.
qelsim::IxaParameter Rate(int32_t num, int32_t den) {
    std::vector<uint8_t> bytes = qelsim::NuxUInt32Bytes(8);
    for (int32_t v : {num, den}) {
        const auto b = qelsim::NuxUInt32Bytes(static_cast<uint32_t>(v));
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return {NUXTypeID_Array32, bytes};
}
qelsim::IxaParameter Text(const std::string& text) {
    return {NUXTypeID_UTF8String, qelsim::NuxTextBytes(text)};
}

// The toolkit's Hexor HQ at 1920x1080, 25 progressive.
uint32_t HexorHQ() {
    // An id of 0 means the toolkit does not know the format. Throwing here keeps a 0 from being
    // added to the play capabilities or passed on as the replacement's compression.
    const uint32_t id = qelsim::ToolkitCompressionId("hexr/hq", 1920, 1080, false, 25, 1);
    if (id == 0) throw HostError("the codec toolkit has no Hexor HQ");
    return id;
}

// 24-bit sound, one channel per track; uncompressed 8-bit pictures, or Hexor
// HQ pictures and a range of them replaced in place.
void InstallWriter(const std::string& folder, bool hexor) {
    qelsim::IxaWriterScript script;
    script.parameters = {
        {P::kVolumeAudioSampleRate, Number(48000)},
        {P::kVolumeAudioBitDepth, Number(24)},
        {P::kVolumeAudioMixFormat, {NUXTypeID_UInt32, qelsim::NuxUInt32Bytes(1)}},
        {P::kVolumeAudioCoding, Id(kPcmCoding)},
    };
    // The parameters set above are common to both modes. The Hexor writer describes its pictures
    // by descriptor and allows in-place edits; the raw writer instead takes images in the exact
    // pixel layout given below.
    if (hexor) {
        script.parameters[P::kFormatDescriptor] = Text(kHexorDescriptor);
        script.parameters[kWriterParamSupportedFormats] = Text(kHexorFormats);
        script.supportsInplaceEdit = true;
    } else {
        script.parameters[P::kVideoEssenceCoding] = Id(kUncompressedCodingUID);
        script.parameters[P::kVolumeVideoSampleRate] = Rate(25, 1);
        script.hasImageConsumer = true;
        script.imageFormat = {IXA::kPixelFormat_RGBA,   IXA::kChromaSubSampling_444,
                              IXA::kComponentType_8Bit, IXA::kComponentRange_Full,
                              IXA::kColorSpace_Rec709,  IXA::kFieldOrder_Progressive,
                              IXA::kFrameBuffer_Frame,  IXA::kLines_TopDown};
    }
    script.mediaFolder = folder;
    // The script is registered under the UID that both exporter calls pass later, so this has to
    // run before either of them.
    qelsim::InstallIxaWriter(kHostWriter, script);
}

struct FrameRange {
    int32_t in = 0;
    int32_t out = 0;  // not included
};

// --replace IN-OUT: the frames [IN, OUT) of the written file.
std::optional<FrameRange> ReplaceRange(const Options& options, int32_t frames) {
    // No option, or an empty one, means a plain writeback. With 25 frames, "10-15" gives in 10 and
    // out 15, which covers frames 10 to 14.
    const std::string text = options.Text("replace", "");
    if (text.empty()) return std::nullopt;
    FrameRange range;
    // The text is split at the first dash. "-5-10" therefore has an empty first part and is
    // refused, while "5--10" parses its second part as -10 and fails the order check.
    const size_t dash = text.find('-');
    // from_chars stops quietly at the first character that does not fit, so "12x" would pass as 12
    // without the end test. A number too large for int32_t comes back as an error code.
    const auto whole = [](const std::string& t, int32_t& value) {
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
        return !t.empty() && ec == std::errc() && end == t.data() + t.size();
    };
    // The order matters: the range comparisons run only once both numbers have been parsed.
    if (dash == std::string::npos || !whole(text.substr(0, dash), range.in) ||
        !whole(text.substr(dash + 1), range.out) || range.in < 0 || range.out <= range.in ||
        range.out > frames) {
        throw UsageError("--replace takes IN-OUT with 0 <= IN < OUT <= the frames (" +
                         std::to_string(frames) + ")");
    }
    return range;
}

// A composition of generated media: K tracks of tone beside the pictures, each
// clip from `start` in its media (from 0: the host's generated tracks).
qeltest::Sequence Composition(const Raster& raster, int32_t frames, int32_t audioTracks,
                              int32_t start, const char* name) {
    qeltest::SequenceBuilder b(ER_25);
    if (start == 0) {
        AddGeneratedTracks(b, raster.width, raster.height, frames, int16_t(audioTracks));
    } else {
        // The media are made `start` frames longer than the clip so that the clip fits behind its
        // offset. With start 100 and 25 frames, each has 125 frames and the clip shows 100 to 124.
        b.SetRaster(raster.width, raster.height, 1);
        b.Video(1).Clip(b.VideoMedia(start + frames), start, frames);
        for (int16_t n = 1; n <= audioTracks; ++n) {
            b.Audio(n).Clip(b.AudioMedia(start + frames), start, frames);
        }
    }
    b.Name(name);
    return b.Build();
}

// Prints the code as eight hex digits of its unsigned form, so -1 reads 0xFFFFFFFF. The colon
// appears only when there is text to follow it.
[[noreturn]] void Failed(const char* what, int32_t result, const std::string& text) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(result));
    throw HostError(std::string(what) + " failed with " + code + (text.empty() ? "" : ": ") + text);
}

// Tracks for which the writer recorded no file are passed over.
void ListFiles(std::ostream& out, int32_t writer) {
    for (const auto& [index, track] : qelsim::IxaConsumerTracks(writer, 0)) {
        if (!track.file.empty())
            out << "  " << std::filesystem::path(track.file).filename().string() << "\n";
    }
}

}  // namespace

void RunWriteback(const Options& options, std::ostream& out) {
    const std::filesystem::path folder = std::filesystem::absolute(options.Required("out"));
    const int32_t frames = options.Number("frames", 25, 1, 1000);
    const int32_t audioTracks = options.Number("audio-tracks", 2, 0, 8);
    // Checked before the folder is made, so a bad range ends the command without leaving a
    // directory behind.
    const std::optional<FrameRange> replace = ReplaceRange(options, frames);
    // With an error code the call does not throw on a filesystem error, and a folder that already
    // exists is not an error.
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) throw HostError("cannot make " + folder.string() + ": " + made.message());

    const Raster raster = replace ? kHexorRaster : kRawRaster;
    qelsim::SetProjectType(kProjType_Custom);
    SetSmallProject(RateNamed("25"), raster.width, raster.height);
    if (replace) {
        // Starts from a copy of the current target format, so only the video format changes and
        // the other fields keep their values.
        QelTargetFormat project = Qel_gTargetFormat();
        project.videoFormat = raster.videoFormat;
        qelsim::SetTargetFormat(project);
    }
    InstallWriter(folder.string(), replace.has_value());
    uint32_t hexor = 0;
    if (replace) {
        // The engine encodes the writer's Hexor HQ.
        hexor = HexorHQ();
        qelsim::PlayCapabilities caps = qelsim::DefaultPlayCapabilities();
        // The id is added to the default capabilities and does not replace them.
        caps.compressionIds.insert(hexor);
        qelsim::SetPlayCapabilities(caps);
    }

    qeltest::Sequence sequence = Composition(raster, frames, audioTracks, 0, "qelhost");
    PrecomputeChooser chooser;
    IXA_Exporter exporter(&chooser);
    HostProgress progress;
    exporter.SetExportProgressTracker(&progress);
    const auto [result, text] = exporter.DoFileWriteback(
        sequence, kHostWriter, icu::UnicodeString::fromUTF8(folder.string()), u"writeback", u"",
        false, false, true, false, false, false, AttrBoundsBox{}, nullptr);
    if (result != kIXAResultOK) Failed("writeback", result, text);
    out << "writeback: " << frames << " frames into " << folder.string() << "\n";
    // Taken now because the partial replacement may make further writers, and the listing at the
    // end still needs the one that created the files.
    const int32_t writer = qelsim::IxaWritersMade();
    ListFiles(out, writer);
    if (!replace) return;

    // The clip the writeback made, and a changed composition marked over the range.
    qeltest::Sequence destination = Composition(raster, frames, audioTracks, 0, "writeback");
    qeltest::Sequence changed =
        Composition(raster, frames, audioTracks, kChangedStart, "qelhost changed");
    // The marks count in the sequence, not in the media. As the clips start 100 frames into their
    // media, mark 10 stands on media frame 110.
    changed->SetMarkIn(replace->in);
    changed->SetMarkOut(replace->out);
    PartialReplacementSettings settings;
    settings.compressionID = hexor;
    settings.videoEditRate = ER_25;
    settings.audioEditRate = {48000, 0};
    settings.audioBitDepth = 24;
    // A plain pointer: `destination` keeps ownership and has to stay alive until the replacement
    // has returned.
    settings.destination = destination.get();
    const int32_t replaced = exporter.DoPartialReplacementWriteback(
        changed, kHostWriter, icu::UnicodeString::fromUTF8(folder.string()), u"writeback", false,
        AttrBoundsBox{}, settings);
    if (replaced != kIXAResultOK) Failed("partial replacement", replaced, "");
    // The range excludes its end, so 1 is subtracted for display: 10-15 prints frames 10 to 14,
    // replaced with 110 to 114.
    out << "replaced frames " << replace->in << " to " << replace->out - 1 << " with frames "
        << kChangedStart + replace->in << " to " << kChangedStart + replace->out - 1
        << " of a changed composition, in:\n";
    // Tracks are taken from the latest writer and count only if it wrote to them. Their file names
    // are looked up by track index in the writer of the first pass.
    for (const auto& [index, track] : qelsim::IxaConsumerTracks(qelsim::IxaWritersMade(), 0)) {
        if (track.writes.empty()) continue;
        for (const auto& [i, written] : qelsim::IxaConsumerTracks(writer, 0)) {
            if (i == index)
                out << "  " << std::filesystem::path(written.file).filename().string() << "\n";
        }
    }
}

}  // namespace qelhost
