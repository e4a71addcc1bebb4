/*
 * Checks captions by a round trip: a generated data clip goes out through CaptionExport, the file
 * comes back through AncDataImporter, and each frame is compared with the element generated for
 * it. One Rate row feeds the project, the sequence, the captions, the import and the comparison,
 * so they agree on timing. A failed step or a single differing frame ends the run with HostError.
 */
#include "CaptionCommand.h"

#include <filesystem>
#include <string>

#include "core/XError.h"
#include "engine/ProjectGlobals.h"
#include "engine/ProjectType.h"
#include "engine/Timecode.h"
#include "qelsim/Engine.h"
#include "qelsim/Media.h"
#include "qelsim/ProjectType.h"

#include "ImportExport/AncDataImport/AncDataImport.h"
#include "ImportExport/CaptionExport/CaptionExport.h"
#include "support/CaptionPackets.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

struct Rate {
    const char* name;
    ExactEditRate_t rate;
    projType_t projectType;
    double trueRate;
    // Frame numbers in a second of timecode, a whole number: 30 for 29.97, while trueRate holds
    // the real 30000 / 1001.
    uint32_t timecodeFps;
    bool dropFrame;
    uint8_t cdpFrameRate;  // SMPTE 334-2's code
};

constexpr Rate kRates[] = {
    {"25", ER_25, projType_t(5), 25.0, 25, false, 3},
    {"29.97", ER_29_97, projType_t(3), 30000.0 / 1001.0, 30, true, 4},
};

// RunCaptions passes only names that Choice accepted, and both have a row, so the last return is
// not reached from there. A new row also needs its name in that Choice list.
const Rate& RateOf(const std::string& name) {
    for (const Rate& r : kRates)
        if (name == r.name) return r;
    return kRates[0];
}

}  // namespace

void RunCaptions(const Options& options, std::ostream& out) {
    const std::filesystem::path path = std::filesystem::absolute(options.Required("out"));
    const int32_t frames = options.Number("frames", 50, 1, 1000);
    const Rate& rate = RateOf(options.Choice("rate", {"25", "29.97"}));
    qelsim::SetProjectType(rate.projectType);
    QelTargetFormat project;
    project.trueRate = rate.trueRate;
    qelsim::SetTargetFormat(project);

    qeltest::SequenceBuilder b(rate.rate);
    AComposition* data = b.DataMedia(frames);
    qeltest::SetCaptions(data, frames, rate.cdpFrameRate);
    b.Data(1).Clip(data, 0, frames);
    // The clip starts at one hour, 01:00:00:00, counted in drop-frame timecode at 29.97 and in
    // plain timecode at 25.
    b.StartTimecode(TCConstruct(1, 0, 0, 0, rate.timecodeFps, rate.dropFrame));
    b.Name("captions");
    qeltest::Sequence clip = b.Build();

    const std::u16string path16 = path.u16string();
    CaptionExport exporter(nullptr, clip);
    std::string errorText;
    bool aborted = false;
    const bool exported = exporter.ExportTo(path16.c_str(), errorText, aborted);
    if (aborted) +XError("BASE_USER_ABORT");
    // An error text counts as failure even when ExportTo returned true.
    if (!exported || !errorText.empty())
        throw HostError("caption export failed" + (errorText.empty() ? "" : ": " + errorText));
    out << "exported " << exporter.FramesProcessed() << " frames of captions to " << path.string()
        << "\n";

    AncDataImporter importer(path16.c_str(), rate.projectType, rate.rate);
    if (!importer.Init()) throw HostError("no caption producer opens " + path.string());
    char start[16] = {};
    importer.GetStartingTC(start);
    qelsim::Owned<AComposition> imported(AComposition::New(AComposition::kMasterMob, rate.rate));
    imported->SetName("captions (imported)");
    AComposition* composition = imported.get();
    VolumeGroup volumes(path.parent_path().string());
    try {
        if (!importer.ImportAncData(&composition, &volumes))
            throw HostError("caption import failed");
    } catch (...) {
        // The HostError thrown in the try block passes through here as well, so a false return and
        // an exception are handled alike: ownership is given up before unwinding destroys
        // `imported`.
        imported.release();  // disposed of by the failed import
        throw;
    }
    AMediaDesc* media = qeltest::SequenceBuilder::MediaOf(composition);
    int32_t same = 0;
    // Each expected element is generated again from the frame number and the same cdpFrameRate
    // that SetCaptions was given; another value here would make matching captions look different.
    for (int32_t f = 0; f < frames; ++f)
        if (qelsim::GetANCElement(media, f) == qeltest::CaptionElement(f, rate.cdpFrameRate))
            ++same;
    out << "imported " << composition->GetLength() << " frames from " << start << "; " << same
        << " of " << frames << " frames carry the same 436M elements byte for byte\n";
    // Tested after the report, so a failed run still shows how many frames matched, such as 49 of
    // 50.
    if (same != frames) throw HostError("the imported ANC data differs from the exported");
}

}  // namespace qelhost
