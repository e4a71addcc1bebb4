/*
 * Exports a generated sequence as a QuickTime movie, either rendered to a small raster or with its
 * DV media taken over as they are. The mode decides the project, the raster and compression of the
 * generated media and the vitals given to the export; the rest of the path is shared. The project
 * has to be set before the sequence is built, and the summary is printed after the export has
 * returned.
 */
#include "QtCommand.h"

#include <filesystem>
#include <memory>
#include <string>

#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "engine/IExportSetting.h"
#include "engine/ProjectGlobals.h"
#include "engine/QTExportSetting.h"
#include "engine/Timecode.h"

#include "HostProgress.h"
#include "HostProject.h"
#include "ImportExport/QTExport/QTThreadedExport.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

// The rendered raster.
constexpr int16_t kWidth = 320;
constexpr int16_t kHeight = 180;

}  // namespace

void RunQt(const Options& options, std::ostream& out) {
    const std::filesystem::path path = std::filesystem::absolute(options.Required("out"));
    const int32_t frames = options.Number("frames", 50, 1, 1000);
    const ProjectRate& rate = RateOption(options, {"25", "29.97", "23.976"});
    const int16_t timecodeFps = TimecodeFps(rate);
    const std::string mode = options.Choice("mode", {"rendered", "same-as-source"});
    const std::string codec = options.Choice("codec", {"jpeg", "raw", "apcn"});
    const int32_t channels = options.Choice("channels", {"2", "8"}) == "8" ? 8 : 2;
    const bool fastStart = options.Choice("fast-start", {"yes", "no"}) == "yes";
    const bool sameAsSource = mode == "same-as-source";
    // Checked before the project is touched: of the rates offered only 23.976 counts 24 frames a
    // second, and DV has no such form.
    if (sameAsSource && timecodeFps == 24) {
        throw UsageError("--mode same-as-source: DV sources run at 25 or 29.97");
    }

    // 29.97 counts 30 frames a second in timecode, so 30 stands for NTSC and 25 for PAL.
    const bool ntsc = timecodeFps == 30;
    if (sameAsSource) {
        SetDVProject(ntsc);
    } else {
        SetSmallProject(rate, kWidth, kHeight);
    }

    qeltest::SequenceBuilder b(rate.exact);
    videoVitals_t vitals;
    if (sameAsSource) {
        vitals = DVVitals(ntsc);
        // The generated media must carry the DV compression and field count, as they are not
        // rendered again.
        b.SetVideoCompression(vitals.compressionId);
        AddGeneratedTracks(b, vitals.width, vitals.fieldHeight, frames, 2, vitals.fieldCount);
    } else {
        AddGeneratedTracks(b, kWidth, kHeight, frames, 2);
        // The height comes before the width in this list, the other way round from the calls
        // above.
        vitals = {kHeight, kWidth, 0, kVideoFormat_Other, 1};
    }
    b.StartTimecode(TCConstruct(1, 0, 0, 0, timecodeFps, false));
    b.Name("qelhost");
    qeltest::Sequence sequence = b.Build();

    QTExportSetting setting;
    setting.SetDestWidth(kWidth);
    setting.SetDestHeight(kHeight);
    // Any name other than raw or apcn ends up as jpeg.
    const uint32_t fourChar =
        codec == "raw" ? FourCC("raw ") : codec == "apcn" ? FourCC("apcn") : FourCC("jpeg");
    setting.SetInt(IExportSetting::kKeyCodecFourChar, int32_t(fourChar));
    setting.SetInt(IExportSetting::kKeyAudioSampleRate, 48000);
    // In bytes: 2 is the 16-bit PCM named in the summary.
    setting.SetInt(IExportSetting::kKeyAudioSampleSize, 2);
    setting.SetAudioMixdownFormat(AudioMixdownFormat_t(channels == 8 ? kMixdown71 : kMixdownStereo));
    setting.SetSameAsSource(sameAsSource);
    setting.SetInt(QTExportSettingKeys::kNoQuestions, 1);
    QTExportSettingQueries::SetFastStart(setting, fastStart);

    std::unique_ptr<AFileLocator> destination(AFileLocator::New());
    destination->SetPath(path.string().c_str());
    {
        // The worker's progress is shown, and Ctrl-C answered, by the host's
        // progress bar on this thread.
        HostProgress progress;
        // Declared after the progress object it refers to, so it is gone first; the block ends
        // both before the summary is printed.
        ProgressLine line(progress);
        // The range runs from 0 to the full length, so the whole sequence is exported.
        binExportQT1(sequence, destination.get(), &setting, 0, frames, 0, nullptr, &setting,
                     nullptr, nullptr, vitals, &progress);
    }

    // The size query at the end throws if there is no movie at the path, so a missing file does
    // not pass as a success.
    out << "qt: " << path.string() << "  "
        << (sameAsSource ? "same as source (DV)" : codec + " " + std::to_string(kWidth) + "x" +
                                                       std::to_string(kHeight))
        << ", " << frames << " frames at " << rate.name << ", " << channels
        << " channels of 16-bit PCM, timecode 01:00:00:00"
        << (fastStart && !sameAsSource ? ", fast start" : "") << "  "
        << std::filesystem::file_size(path) << " bytes\n";
}

}  // namespace qelhost
