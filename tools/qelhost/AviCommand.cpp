/*
 * Builds a short generated sequence from the command's options and has binExportAVI1 write it to
 * disk as an AVI file. The options are read and checked first, so a bad value raises UsageError
 * before the engine's project changes or a sequence is built. Two rates run through the code: the
 * project rate times the sequence, while the AVI rate only goes into the export settings.
 */
#include "AviCommand.h"

#include <filesystem>
#include <string>

#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "engine/AVIExportSetting.h"
#include "engine/IExportSetting.h"
#include "engine/ProjectGlobals.h"
#include "qelsim/Engine.h"

#include "HostProject.h"
#include "ImportExport/AVIExport/AviExport.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

constexpr int16_t kWidth = 320;
constexpr int16_t kHeight = 180;

}  // namespace

void RunAvi(const Options& options, std::ostream& out) {
    const std::filesystem::path path = std::filesystem::absolute(options.Required("out"));
    const int32_t frames = options.Number("frames", 50, 1, 1000);
    const ProjectRate& rate = RateOption(options, {"25", "24", "29.97", "30"});
    // Defaults to the project rate's name, so --rate 24 alone gives "24" here and 24.0 below. The
    // text is kept because the report prints the rate as it was typed.
    const std::string aviRate = options.Text("avi-rate", rate.name);
    const std::string codec = options.Choice("codec", {"dib", "mjpg"});
    const auto audioTracks = int16_t(options.Number("audio-tracks", 2, 0, 8));
    double aviFrameRate = 0;
    try {
        // std::stod throws on text that starts with no number or is out of range; both exceptions
        // derive from std::exception and become a usage error.
        aviFrameRate = std::stod(aviRate);
    } catch (const std::exception&) {
        throw UsageError("--avi-rate takes a number of frames per second");
    }
    if (aviFrameRate < 1 || aviFrameRate > 120) throw UsageError("--avi-rate: 1 to 120");

    SetSmallProject(rate, kWidth, kHeight);

    qeltest::SequenceBuilder b(rate.exact);
    AddGeneratedTracks(b, kWidth, kHeight, frames, audioTracks);
    b.Name("qelhost");
    qeltest::Sequence sequence = b.Build();

    IExportSetting setting;
    setting.SetDestWidth(kWidth);
    setting.SetDestHeight(kHeight);
    setting.SetDouble(AVIExportSettingKeys::kFrameRate, aviFrameRate);
    // Choice has let only "dib" or "mjpg" through, so the else branch means "dib". The space in
    // "DIB " is the fourth character of its code.
    setting.SetInt(AVIExportSettingKeys::kCodec,
                   int32_t(codec == "mjpg" ? FourCCLE("MJPG") : FourCCLE("DIB ")));
    setting.SetInt(IExportSetting::kKeyAudioSampleRate, 48000);

    std::unique_ptr<AFileLocator> destination(AFileLocator::New());
    destination->SetPath(path.string().c_str());
    std::set<std::string> stopIfs;
    binExportAVI1(sequence, destination.get(), &setting, 0, frames, 0, nullptr, &stopIfs);

    out << "avi: " << path.string() << "  " << codec << " " << kWidth << "x" << kHeight << " at "
        << aviRate << " fps from " << frames << " frames at " << rate.name << ", " << audioTracks
        << " audio tracks mixed to stereo  " << std::filesystem::file_size(path) << " bytes\n";
}

}  // namespace qelhost
