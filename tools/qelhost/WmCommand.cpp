/*
 * Exports a generated 320x240 sequence with two tone tracks to a Windows Media file and prints the
 * size of the result. The project is set up first, then the sequence is built at the same rate and
 * raster. The custom profile's keys go into the setting in every case, and the system and PRX
 * choices add their own keys on top.
 */
#include "WmCommand.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "core/FileLocator.h"
#include "engine/AudioProjectSetting.h"
#include "engine/IExportSetting.h"
#include "engine/ProjectGlobals.h"
#include "qelsim/Engine.h"

#include "HostProgress.h"
#include "HostProject.h"
#include "ImportExport/WMExport/WindowsMediaExport.h"
#include "support/SequenceBuilder.h"
#include "support/WmProfileKeys.h"

namespace qelhost {
namespace {

constexpr int16_t kWidth = 320;
constexpr int16_t kHeight = 240;

}  // namespace

void RunWm(const Options& options, std::ostream& out) {
    const std::filesystem::path path = std::filesystem::absolute(options.Required("out"));
    const int32_t frames = options.Number("frames", 50, 1, 1000);
    const ProjectRate& rate = RateOption(options, {"29.97", "25"});
    const std::string profile = options.Choice("profile", {"custom", "system", "prx"});
    const int32_t passes = options.Number("passes", 1, 1, 2);

    SetSmallProject(rate, kWidth, kHeight);

    qeltest::SequenceBuilder b(rate.exact);
    AddGeneratedTracks(b, kWidth, kHeight, frames, 2);
    qeltest::Sequence sequence = b.Build();

    IExportSetting setting;
    // The two rates offered are 25 and 29.97, so a limit of 26 separates them without testing a
    // floating-point value for equality.
    qeltest::SetWmCustomProfile(setting, kWidth, kHeight, rate.trueRate < 26 ? 25.0 : 29.97,
                                passes);
    if (profile == "system") {
        setting.SetInt("WMWM_TemplatesRB", 1);
        setting.SetInt("WMWM_TemplatesMenu", 1);
    } else if (profile == "prx") {
        // The prx option is required only on this branch; the other profiles run without it.
        setting.SetInt("WMWM_PRXRB", 1);
        setting.SetText("WM_PRXFileCaption", options.Required("prx"));
    }
    setting.SetDestWidth(kWidth);
    setting.SetDestHeight(kHeight);
    AudioProjectSetting audio(48000, 16, 2);
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    file->SetPath(path.string().c_str());
    // Unattended: every failure is raised, none is shown.
    std::set<std::string> stopIfs;
    {
        // The progress object lives only as long as the export and is gone before the result is
        // reported.
        HostProgress interrupt;
        binExportWM1(sequence, nullptr, file.get(), &setting, 0, frames, 0, &audio, videoVitals_t{},
                     16, &stopIfs);
    }
    out << "wm: " << path.string() << "  " << profile << " profile  " << frames << " frames at "
        << rate.name << "  " << std::filesystem::file_size(path) << " bytes\n";
}

}  // namespace qelhost
