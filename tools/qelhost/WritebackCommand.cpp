#include "WritebackCommand.h"

#include <filesystem>
#include <string>

#include "engine/PrecomputeChooser.h"
#include "engine/ProjectGlobals.h"
#include "engine/ProjectType.h"
#include "ixa/IXAImageFormat.h"
#include "qelsim/Engine.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Nux.h"
#include "qelsim/ProjectType.h"

#include "HostProgress.h"
#include "HostProject.h"
#include "ImportExport/IXAExport/IXAExporter.h"
#include "ImportExport/IXAExport/TargetFormat.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

namespace P = IXAWriterParam;

// The writer plug-in the host writes back through.
constexpr _nuxUID kHostWriter = NUXUIDFromString("51E4B0C7-2D8A-4F3B-9C61-7A0E5D2B8F14");
constexpr _nuxUID kPcmCoding = NUXUIDFromString("04020201-0000-0000-060E-2B3404010101");
constexpr int16_t kWidth = 320;
constexpr int16_t kHeight = 180;

qelsim::IxaParameter Number(int32_t value) {
    return {NUXTypeID_SInt32, qelsim::NuxUInt32Bytes(static_cast<uint32_t>(value))};
}
qelsim::IxaParameter Id(const _nuxUID& id) { return {NUXTypeID_UID, qelsim::NuxUIDBytes(id)}; }
qelsim::IxaParameter Rate(int32_t num, int32_t den) {
    std::vector<uint8_t> bytes = qelsim::NuxUInt32Bytes(8);
    for (int32_t v : {num, den}) {
        const auto b = qelsim::NuxUInt32Bytes(static_cast<uint32_t>(v));
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return {NUXTypeID_Array32, bytes};
}

// An uncompressed 8-bit writer with 24-bit sound, one channel per track.
void InstallWriter(const std::string& folder) {
    qelsim::IxaWriterScript script;
    script.parameters = {
        {P::kVideoEssenceCoding, Id(kUncompressedCodingUID)},
        {P::kVolumeVideoSampleRate, Rate(25, 1)},
        {P::kVolumeAudioSampleRate, Number(48000)},
        {P::kVolumeAudioBitDepth, Number(24)},
        {P::kVolumeAudioMixFormat, {NUXTypeID_UInt32, qelsim::NuxUInt32Bytes(1)}},
        {P::kVolumeAudioCoding, Id(kPcmCoding)},
    };
    script.hasImageConsumer = true;
    script.imageFormat = {IXA::kPixelFormat_RGBA,   IXA::kChromaSubSampling_444,
                          IXA::kComponentType_8Bit, IXA::kComponentRange_Full,
                          IXA::kColorSpace_Rec709,  IXA::kFieldOrder_Progressive,
                          IXA::kFrameBuffer_Frame,  IXA::kLines_TopDown};
    script.mediaFolder = folder;
    qelsim::InstallIxaWriter(kHostWriter, script);
}

}  // namespace

void RunWriteback(const Options& options, std::ostream& out) {
    const std::filesystem::path folder = std::filesystem::absolute(options.Required("out"));
    const int32_t frames = options.Number("frames", 25, 1, 1000);
    const int32_t audioTracks = options.Number("audio-tracks", 2, 0, 8);
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) throw HostError("cannot make " + folder.string() + ": " + made.message());

    qelsim::SetProjectType(kProjType_Custom);
    SetSmallProject(RateNamed("25"), kWidth, kHeight);
    InstallWriter(folder.string());

    qeltest::SequenceBuilder b(ER_25);
    AddGeneratedTracks(b, kWidth, kHeight, frames, int16_t(audioTracks));
    b.Name("qelhost");
    qeltest::Sequence sequence = b.Build();

    PrecomputeChooser chooser;
    IXA_Exporter exporter(&chooser);
    HostProgress progress;
    exporter.SetExportProgressTracker(&progress);
    const auto [result, text] = exporter.DoFileWriteback(
        sequence, kHostWriter, icu::UnicodeString::fromUTF8(folder.string()), u"writeback", u"",
        false, false, true, false, false, false, AttrBoundsBox{}, nullptr);
    if (result != kIXAResultOK) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(result));
        throw HostError(std::string("writeback failed with ") + code + ": " + text);
    }
    out << "writeback: " << frames << " frames into " << folder.string() << "\n";
    for (const auto& [index, track] : qelsim::IxaConsumerTracks(qelsim::IxaWritersMade(), 0)) {
        if (!track.file.empty())
            out << "  " << std::filesystem::path(track.file).filename().string() << "\n";
    }
}

}  // namespace qelhost
