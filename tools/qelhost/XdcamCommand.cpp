/*
 * Exports a generated sequence as XDCAM, either to a file or onto a folder mounted as an XDCAM
 * volume. One table row, found by format name and rate, drives the whole run: project type, edit
 * rate, raster and compression id. The project is set from that row before the sequence is built.
 * Both destinations end in an ExportWriter, so the export call and the handling of its status are
 * shared.
 */
#include "XdcamCommand.h"

#include <filesystem>
#include <string>
#include <vector>

#include "engine/ProjectGlobals.h"
#include "engine/Timecode.h"
#include "qelsim/Engine.h"
#include "qelsim/Files.h"
#include "qelsim/ProjectType.h"

#include "HostProgress.h"
#include "ImportExport/XdcamExport/XdcamDevice.h"
#include "ImportExport/XdcamExport/XdcamExport.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "ImportExport/common/ExportWriter.h"
#include "support/CaptionPackets.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

// An XDCAM compression at one rate, and the project it is exported from.
struct XdcamFormat {
    const char* name;
    const char* rate;
    uint32_t vcid;
    projType_t project;
    ExactEditRate_t editRate;
    double trueRate;
    int32_t rasterWidth;
};

constexpr double k2997 = 30000.0 / 1001.0;
// Rows with the same name must stay next to each other, because Names() compares a row only with
// the one before. The imx formats share one id across both rates and differ in project and edit
// rate.
constexpr XdcamFormat kFormats[] = {
    {"imx50", "25", 160, kProjType_PAL, ER_25, 25.0, 720},
    {"imx50", "29.97", 160, kProjType_NTSC, ER_29_97, k2997, 720},
    {"imx40", "25", 161, kProjType_PAL, ER_25, 25.0, 720},
    {"imx40", "29.97", 161, kProjType_NTSC, ER_29_97, k2997, 720},
    {"imx30", "25", 162, kProjType_PAL, ER_25, 25.0, 720},
    {"imx30", "29.97", 162, kProjType_NTSC, ER_29_97, k2997, 720},
    {"dv", "25", 141, kProjType_PAL, ER_25, 25.0, 720},
    {"dv", "29.97", 140, kProjType_NTSC, ER_29_97, k2997, 720},
    {"hd422", "25", 4074, kProjType_1080i_50, ER_25, 25.0, 1920},
    {"hd422", "29.97", 4073, kProjType_1080i_59_94, ER_29_97, k2997, 1920},
    {"hd422p", "25", 4076, kProjType_1080p_25, ER_25, 25.0, 1920},
    {"hd422p", "29.97", 4075, kProjType_1080p_29_97, ER_29_97, k2997, 1920},
    {"hd422-720p", "50", 4078, kProjType_720p_50, ER_50, 50.0, 1280},
    {"hd422-720p", "59.94", 4079, kProjType_720p_59_94, ER_59_940, 60000.0 / 1001.0, 1280},
    {"hd35", "25", 4043, kProjType_1080i_50, ER_25, 25.0, 1440},
    {"hd35", "29.97", 4044, kProjType_1080i_59_94, ER_29_97, k2997, 1440},
};

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const XdcamFormat& f : kFormats) {
        if (names.empty() || names.back() != f.name) names.push_back(f.name);
    }
    return names;
}

// Returns a reference into the static table, so it stays valid. If the name is known but the rate
// is not, the second loop gathers the rates it does have: hd422-720p at 25 fails with "50|59.94".
const XdcamFormat& FormatOf(const std::string& name, const std::string& rate) {
    for (const XdcamFormat& f : kFormats) {
        if (name == f.name && rate == f.rate) return f;
    }
    std::vector<std::string> rates;
    for (const XdcamFormat& f : kFormats) {
        if (name == f.name) rates.push_back(f.rate);
    }
    throw UsageError("--rate of " + name + " is one of " + Join(rates, "|"));
}

void UseProject(const XdcamFormat& f) {
    qelsim::SetProjectType(f.project);
    QelTargetFormat format;
    // The video format is derived from the project type, so the two cannot disagree; scan and
    // format kind then follow from it. Only 720p sets a raster height, the rest keep the default.
    format.videoFormat = Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(f.project);
    format.trueRate = f.trueRate;
    format.rasterWidth = f.rasterWidth;
    const bool progressive =
        format.videoFormat == kVideoFormat_1080p || format.videoFormat == kVideoFormat_720p;
    format.scanKind = progressive ? 1 : 0;
    format.formatKind = format.videoFormat == kVideoFormat_720p ? 1 : 0;
    if (format.formatKind == 1) format.rasterHeight = 720;
    qelsim::SetTargetFormat(format);
}

// The host's progress: one line, rewritten every tenth of the export.
class LineProgress : public HostProgress {
public:
    explicit LineProgress(std::ostream& out) : m_out(out) {}
    void SetProgress(int64_t current, int64_t total) override {
        HostProgress::SetProgress(current, total);
        // Integer division gives the tenth reached. With 50 frames, 0 to 4 give 0 and 5 to 9 give
        // 1, so the line changes every five frames. A total of 0 counts as finished and avoids
        // dividing by zero.
        const int64_t tenth = total > 0 ? current * 10 / total : 10;
        if (tenth == m_shown) return;
        m_shown = tenth;
        m_out << "\r  frame " << current << " of " << total << std::flush;
        // The carriage return keeps rewriting one line; the newline comes only at the end, so that
        // later output starts on a fresh one.
        if (current >= total) m_out << "\n";
    }

private:
    std::ostream& m_out;
    // No tenth is ever -1 for a count from 0 up, so the first call is shown.
    int64_t m_shown = -1;
};

}  // namespace

std::string XdcamFormatNames() { return Join(Names(), "|"); }

void RunXdcam(const Options& options, std::ostream& out) {
    // The rate defaults to 25, which hd422-720p does not have, so that format needs an explicit
    // rate.
    const XdcamFormat& format =
        FormatOf(options.Choice("format", Names()), options.Text("rate", "25"));
    const int32_t frames = options.Number("frames", 50, 1, 1000);
    const int16_t channels = int16_t(options.Number("channels", 4, 1, 16));
    const int32_t bits = options.Number("bits", 24, 16, 24);
    // The range above still lets 17 to 23 through, so the two valid depths are tested here.
    if (bits != 16 && bits != 24) throw UsageError("--bits is 16 or 24");
    const bool anc = options.Choice("anc", {"no", "yes"}) == "yes";
    const std::string volume = options.Text("volume", "");
    // The two sides are equal when both options are missing or both are given, and either case is
    // refused: exactly one destination is needed.
    if (volume.empty() == options.Text("out", "").empty()) {
        throw UsageError("give --out FILE or --volume DIR");
    }
    UseProject(format);

    qeltest::SequenceBuilder b(format.editRate);
    b.Video(1).Clip(b.VideoMedia(frames), 0, frames);
    for (int16_t n = 1; n <= channels; ++n) b.Audio(n).Clip(b.AudioMedia(frames), 0, frames);
    if (anc) {
        // SMPTE 334-2's frame rate codes: 3 for 25, 4 for 29.97, 6 for 50, 7 for 59.94.
        const uint8_t cdpRate = format.editRate.count == 2997   ? 4
                                : format.editRate.count == 50   ? 6
                                : format.editRate.count == 5994 ? 7
                                                                : 3;
        AComposition* data = b.DataMedia(frames);
        qeltest::SetCaptions(data, frames, cdpRate);
        b.Data(1).Clip(data, 0, frames);
    }
    const bool ntsc = format.editRate.count == 2997 || format.editRate.count == 5994;
    // Both NTSC rates, 59.94 included, count at 30 and start at hour 1. The others start at hour
    // 10, with the rate rounded to a whole number, such as 50.0 to 50.
    b.StartTimecode(ntsc ? TCConstruct(1, 0, 0, 0, 30, true)
                         : TCConstruct(10, 0, 0, 0, uint32_t(format.trueRate + 0.5), false));
    qeltest::Sequence sequence = b.Build();

    const XdcamExportSetting setting(uint32_t(format.vcid), uint32_t(bits), false, false, false,
                                     !volume.empty(), 0, false, false, false, 0, 0);
    boost::shared_ptr<ExportWriter> writer;
    if (volume.empty()) {
        const std::filesystem::path path = std::filesystem::absolute(options.Required("out"));
        std::filesystem::create_directories(path.parent_path());
        writer = ExportWriter::CreateDefaultWriter(path.u16string().c_str(), 0, false);
    } else {
        // The folder has to be mounted as a volume before the device query, which otherwise would
        // not have it to find.
        qelsim::VolumeSpec spec;
        spec.drive = 'E';
        spec.posixRoot = std::filesystem::absolute(volume).string();
        spec.name = u"XDCAM";
        qelsim::MountVolume(spec);
        const auto devices = XdcamDeviceList::QueryDevices(true, false, nullptr);
        if (!devices || devices->GetNumDevices() < 1) {
            throw HostError(volume + " is no XDCAM volume (no readable MEDIAPRO.XML)");
        }
        writer = devices->GetDevice(0)->CreateExportWriter();
        if (!writer) throw HostError("MEDIAPRO.XML of " + volume + " cannot be read");
    }
    // Fetched while the writer still exists; it is released before the closing message uses the
    // path.
    const std::u16string path = writer->GetPath();
    LineProgress progress(out);
    const XdcamExportStatus status = ExportToXdcamFileWithStatus(
        sequence, nullptr, &setting, writer.get(), &progress, false);
    // Released before the status is looked at, so the writer is let go on failure as well as on
    // success.
    writer.reset();
    // Indexed by the export status, so the order must follow the enum's values. A status outside 0
    // to 5 gets the general text at index 4 and never reads past the array.
    static const char* const kStatus[] = {"done",
                                          "cancelled",
                                          "not enough free space",
                                          "too many audio channels for the format",
                                          "the sequence cannot be exported",
                                          "media offline"};
    if (status != XdcamExportSuccess) {
        throw HostError(kStatus[status >= 0 && status <= 5 ? status : 4]);
    }
    out << "wrote " << std::string(path.begin(), path.end()) << " (" << format.name << " at "
        << format.rate << ", " << frames << " frames, " << channels << " channels of " << bits
        << " bits" << (anc ? ", captions" : "") << ")\n";
}

}  // namespace qelhost
