#include "AviCommand.h"

#include <filesystem>
#include <string>

#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "engine/AVIExportSetting.h"
#include "engine/IExportSetting.h"
#include "engine/ProjectGlobals.h"
#include "qelsim/Engine.h"

#include "ImportExport/AVIExport/AviExport.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

constexpr int16_t kWidth = 320;
constexpr int16_t kHeight = 180;

struct ProjectRate {
    const char* name;
    double trueRate;
    ExactEditRate_t exact;
};

constexpr ProjectRate kRates[] = {
    {"24", 24.0, ER_24},
    {"25", 25.0, ER_25},
    {"29.97", 30000.0 / 1001.0, ER_29_97},
    {"30", 30.0, {30, 0}},
};

const ProjectRate& RateOf(const std::string& name) {
    for (const ProjectRate& r : kRates) {
        if (name == r.name) return r;
    }
    return kRates[1];
}

}  // namespace

void RunAvi(const Options& options, std::ostream& out) {
    const std::filesystem::path path = std::filesystem::absolute(options.Required("out"));
    const int32_t frames = options.Number("frames", 50, 1, 1000);
    const ProjectRate& rate = RateOf(options.Choice("rate", {"25", "24", "29.97", "30"}));
    const std::string aviRate = options.Text("avi-rate", rate.name);
    const std::string codec = options.Choice("codec", {"dib", "mjpg"});
    const auto audioTracks = int16_t(options.Number("audio-tracks", 2, 0, 8));
    double aviFrameRate = 0;
    try {
        aviFrameRate = std::stod(aviRate);
    } catch (const std::exception&) {
        throw UsageError("--avi-rate takes a number of frames per second");
    }
    if (aviFrameRate < 1 || aviFrameRate > 120) throw UsageError("--avi-rate: 1 to 120");

    QelTargetFormat project;
    project.trueRate = rate.trueRate;
    project.rasterWidth = kWidth;
    project.rasterHeight = kHeight;
    project.scanKind = 1;
    project.videoFormat = kVideoFormat_Other;
    qelsim::SetTargetFormat(project);

    qeltest::SequenceBuilder b(rate.exact);
    b.SetRaster(kWidth, kHeight, 1);
    b.Video(1).Clip(b.VideoMedia(frames), 0, frames);
    for (int16_t n = 1; n <= audioTracks; ++n) b.Audio(n).Clip(b.AudioMedia(frames), 0, frames);
    b.Name("qelhost");
    qeltest::Sequence sequence = b.Build();

    IExportSetting setting;
    setting.SetDestWidth(kWidth);
    setting.SetDestHeight(kHeight);
    setting.SetDouble(AVIExportSettingKeys::kFrameRate, aviFrameRate);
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
