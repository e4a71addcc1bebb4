/*
 * Exports a generated sequence in one of the HDV formats of kProjects and reports the size of what
 * was written. The table drives it all: its names are the accepted --format values and the usage
 * text, and the chosen row sets the engine's project and the sequence's rate. The project is set
 * before the sequence is built and exported.
 */
#include "HdvCommand.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/FileLocator.h"
#include "engine/ProjectGlobals.h"
#include "qelsim/Engine.h"
#include "qelsim/ProjectType.h"

#include "HostProgress.h"
#include "ImportExport/MpegExport/HDVExport.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

// The HDV projects: their type, rate and raster.
struct HdvProject {
    const char* name;
    projType_t projType;
    ExactEditRate_t rate;
    double trueRate;
    // True makes UseProject fill in the 720p raster and scan; false leaves those fields as
    // QelTargetFormat initialises them.
    bool p720;
};

// The first row is the default format, because ProjectNames keeps this order and Choice falls back
// to the front. A new row shows up in the option and the usage without further edits.
constexpr HdvProject kProjects[] = {
    {"1080i50", kProjType_1080i_50, ER_25, 25.0, false},
    {"1080i5994", kProjType_1080i_59_94, ER_29_97, 30000.0 / 1001.0, false},
    {"720p25", kProjType_720p_25, ER_25, 25.0, true},
    {"720p2997", kProjType_720p_29_97, ER_29_97, 30000.0 / 1001.0, true},
    {"720p50", kProjType_720p_50, ER_50, 50.0, true},
    {"720p5994", kProjType_720p_59_94, ER_59_940, 60000.0 / 1001.0, true},
};

std::vector<std::string> ProjectNames() {
    std::vector<std::string> names;
    for (const HdvProject& p : kProjects) names.push_back(p.name);
    return names;
}

const HdvProject& ProjectNamed(const std::string& name) {
    for (const HdvProject& p : kProjects) {
        if (name == p.name) return p;
    }
    // Not reached from RunHdv, whose name was checked against this same table.
    return kProjects[0];
}

void UseProject(const HdvProject& p) {
    QelTargetFormat project;
    project.trueRate = p.trueRate;
    if (p.p720) {
        project.videoFormat = kVideoFormat_720p;
        project.rasterWidth = 1280;
        project.rasterHeight = 720;
        project.formatKind = 1;
        project.scanKind = 1;
    }
    qelsim::SetTargetFormat(project);
    qelsim::SetProjectType(p.projType);
}

}  // namespace

std::string HdvFormatNames() { return Join(ProjectNames(), "|"); }

void RunHdv(const Options& options, std::ostream& out) {
    const std::filesystem::path path = std::filesystem::absolute(options.Required("out"));
    const int32_t frames = options.Number("frames", 50, 1, 1000);
    const HdvProject& project = ProjectNamed(options.Choice("format", ProjectNames()));
    // "no" comes first and is therefore the default, so a run without --elementary multiplexes.
    const bool multiplex = options.Choice("elementary", {"no", "yes"}) == "no";
    UseProject(project);

    qeltest::Sequence sequence = qeltest::SequenceBuilder::Simple(frames, 2, false, project.rate);
    std::unique_ptr<AFileLocator> destination(AFileLocator::New());
    destination->SetPath(path.string().c_str());
    InitializeMpegExportConsoleCommands();
    std::set<std::string> messages;
    {
        // Declared before `line`, which keeps a reference to it, and so destroyed after it: the
        // progress observer goes first, then the Ctrl-C handler. The block ends both before the
        // report, and also when the export throws.
        HostProgress interrupt;
        ProgressLine line(interrupt);
        ExportToMpegFile(sequence, destination.get(), multiplex, false, false, false,
                         Stereoscopic::kSSProjectFormatNone, false, nullptr, &messages);
    }
    std::filesystem::path written = path;
    if (multiplex) {
        // The report swaps the extension of --out for the one of the file it measures, so clip.mpg
        // is looked up as clip.m2t. file_size throws if that file does not exist.
        written.replace_extension(".m2t");
        out << "hdv: " << written.string() << "  " << project.name << "  " << frames
            << " frames  " << std::filesystem::file_size(written) << " bytes\n";
    } else {
        // Without multiplexing there are two files to report, sharing the base name of --out.
        for (const char* extension : {".mpg", ".mpa"}) {
            written.replace_extension(extension);
            out << "hdv: " << written.string() << "  " << std::filesystem::file_size(written)
                << " bytes\n";
        }
    }
}

}  // namespace qelhost
