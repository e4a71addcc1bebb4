/*
 * Writes a generated sequence as an MPEG-2 elementary stream in one of the HDV formats of a table.
 * The chosen row sets the project, the sequence's rate and the export setting, so the three agree.
 * PlayInto drives the engine; the consumer hands pictures to the strategy, which gives the coded
 * data to ElementaryStreamFile and so to the writer. The file is finished only after playback has
 * ended, and deleted if anything throws.
 */
#include "MpegEsCommand.h"

#include <filesystem>
#include <string>
#include <vector>

#include "engine/APlayContext.h"
#include "engine/ExportPlayerParams.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/MPEGExportSetting.h"
#include "engine/ProjectGlobals.h"
#include "engine/SequenceQueries.h"
#include "qelsim/Engine.h"

#include "HostProgress.h"
#include "ImportExport/MpegExport/MPEGExportStrategy.h"
#include "ImportExport/common/ExportWriter.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

// The HDV streams: the setting's type, the project code it is built with,
// and the project they belong to.
struct HdvFormat {
    const char* name;
    int32_t hdvType;
    uint32_t projectCode;
    videoFormat_t videoFormat;
    ExactEditRate_t rate;
    // The rate of the previous field as a plain number, for the project's format; the two must be
    // kept in step.
    double trueRate;
};

// One row a format. The names offered for the option and in the usage text are built from this
// table, so a new row shows up in both. The first row is also what FormatNamed falls back on.
constexpr HdvFormat kFormats[] = {
    {"hdv1080i25", MPEGExportSetting::kHDV1080i25, 4003, kVideoFormat_1080i, ER_25, 25.0},
    {"hdv1080i2997", MPEGExportSetting::kHDV1080i2997, 4004, kVideoFormat_1080i, ER_29_97,
     30000.0 / 1001.0},
    {"hdv720p25", MPEGExportSetting::kHDV720p25, 4062, kVideoFormat_720p, ER_25, 25.0},
    {"hdv720p2997", MPEGExportSetting::kHDV720p2997, 4029, kVideoFormat_720p, ER_29_97,
     30000.0 / 1001.0},
    {"hdv720p50", MPEGExportSetting::kHDV720p50, 4002, kVideoFormat_720p, ER_50, 50.0},
    {"hdv720p5994", MPEGExportSetting::kHDV720p5994, 4061, kVideoFormat_720p, ER_59_940,
     60000.0 / 1001.0},
};

// The reference is to a row of the constant table, so it stays valid for the whole run.
const HdvFormat& FormatNamed(const std::string& name) {
    for (const HdvFormat& f : kFormats) {
        if (name == f.name) return f;
    }
    return kFormats[0];
}

std::vector<std::string> FormatNames() {
    std::vector<std::string> names;
    for (const HdvFormat& f : kFormats) names.push_back(f.name);
    return names;
}

// The engine's coded pictures, one after the other, into the writer's file.
class ElementaryStreamFile : public MPEGEncodeOutputHandler {
public:
    // Only a reference is kept: the writer must outlive this object.
    explicit ElementaryStreamFile(ExportWriter& writer) : m_writer(writer) {}
    void OutputData(const uint8_t* data, int32_t size, const uint8_t* extra, int32_t extraLength,
                    bool) override {
        // The extra bytes belong directly behind the data of the same call, and the two count as
        // one picture.
        m_writer.Write(data, size);
        if (extra && extraLength > 0) m_writer.Write(extra, extraLength);
        ++m_pictures;
    }
    int32_t Pictures() const { return m_pictures; }

private:
    ExportWriter& m_writer;
    int32_t m_pictures = 0;
};

// Plays the whole sequence into the consumer, as the editor's export does.
void PlayInto(AComposition* sequence, AConsumer* consumer, int32_t frames, bool progressive) {
    // The list is passed without a count; the null marks its end.
    AConsumer* consumers[] = {consumer, nullptr};
    // Stops and disposes of the context even when a step throws, and does so before PlayInto
    // returns, so the caller can finish the file afterwards.
    struct Play {
        APlayContext* context;
        ~Play() {
            context->Stop();
            context->Dispose();
        }
    } play{APlayContext::New(nullptr, consumers, 1.0)};
    play.context->SetTrackGroup(sequence);
    SetPlayerParamsForExport(play.context, 8, progressive, Stereoscopic::kSSProjectFormatNone,
                             nullptr, nullptr, nullptr);
    play.context->SetPlayRange(0, frames, 0x100400, 100);
    while (play.context->Step() != APlayContext::kPlayEnded) {
    }
}

}  // namespace

std::string MpegEsFormatNames() { return Join(FormatNames(), "|"); }

void RunMpegEs(const Options& options, std::ostream& out) {
    const std::filesystem::path path = std::filesystem::absolute(options.Required("out"));
    const int32_t frames = options.Number("frames", 50, 1, 1000);
    const HdvFormat& format = FormatNamed(options.Choice("format", FormatNames()));
    // Of the formats in the table the 720-line ones are progressive and the 1080-line ones
    // interlaced.
    const bool progressive = format.videoFormat == kVideoFormat_720p;

    QelTargetFormat project;
    project.trueRate = format.trueRate;
    project.videoFormat = format.videoFormat;
    // An interlaced format keeps the raster and scan defaults of QelTargetFormat.
    if (progressive) {
        project.rasterWidth = 1280;
        project.rasterHeight = 720;
        project.formatKind = 1;
        project.scanKind = 1;
    }
    // Set before the sequence is built and its vitals are looked up, so that both happen under the
    // chosen project.
    qelsim::SetTargetFormat(project);

    qeltest::Sequence sequence = qeltest::SequenceBuilder::Simple(frames, 0, false, format.rate);
    videoVitals_t vitals;
    if (!FindVideoVitals(sequence, 0, &vitals, nullptr))
        throw HostError("the sequence has no video");

    MPEGExportSetting setting(format.projectCode, format.videoFormat, format.rate, false);
    setting.SetParameters(format.hdvType);

    const boost::shared_ptr<ExportWriter> writer =
        ExportWriter::CreateDefaultWriter(path.u16string().c_str(), 0, false);
    ElementaryStreamFile file(*writer);
    // The strategy and the consumer live inside the try block, so they are already destroyed when
    // the handler deletes the file.
    try {
        MPEGExportStrategy strategy(&setting, &file, false);
        HostProgress progress;
        // Declared after the strategy it points to, so it is released first.
        qelsim::Owned<AConsumer> video(GenVideoExpConsumer::New(
            NewTrackLabel(kTrackKindVideo, 1), vitals, &strategy, false, true, &progress));
        PlayInto(sequence, video.get(), frames, progressive);
        writer->Finish();
    } catch (...) {
        // Half a stream is no stream.
        writer->CloseAndDelete();
        // Passes on the original error once the partial file is gone.
        throw;
    }
    out << "mpeg-es: " << path.string() << "  " << format.name << "  " << file.Pictures()
        << " pictures  " << setting.GetDestWidth() << "x" << setting.GetDestHeight() << "  "
        << writer->GetBytesWritten() << " bytes\n";
}

}  // namespace qelhost
