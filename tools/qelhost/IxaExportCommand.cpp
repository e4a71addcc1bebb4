#include "IxaExportCommand.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/FourCC.h"
#include "engine/ExportPlayerParams.h"
#include "engine/ProjectGlobals.h"
#include "engine/SequenceQueries.h"
#include "qelsim/Engine.h"
#include "qelsim/IxaWriter.h"

#include "HostProgress.h"
#include "HostProject.h"
#include "ImportExport/IXAExport/IXAExportMedia.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

// Small progressive pictures: the writer's uncompressed video track stays a
// few megabytes.
constexpr int16_t kWidth = 320;
constexpr int16_t kHeight = 180;
constexpr int32_t kAudioBits = 24;

// The ranges of the export, in frames of the sequence; "inout" takes the
// sequence's marks.
std::vector<ExportRange> RangesOf(const std::string& kind, AComposition* sequence, int32_t frames) {
    if (kind == "inout") return {{CMGetMarkIn(sequence), CMGetMarkOut(sequence)}};
    if (kind == "spanned") {
        // The first, third and fifth of five parts.
        if (frames < 5) throw UsageError("--ranges spanned needs at least 5 frames");
        return {{0, frames / 5}, {2 * frames / 5, 3 * frames / 5}, {4 * frames / 5, frames}};
    }
    return {{0, frames}};
}

std::string Describe(const std::vector<ExportRange>& ranges) {
    std::vector<std::string> texts;
    for (const ExportRange& r : ranges) {
        std::string text = "[";
        text += std::to_string(r.start) + "," + std::to_string(r.stop) + ")";
        texts.push_back(text);
    }
    return Join(texts, " ");
}

std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Line(const std::filesystem::path& file, const IXA::SampleFormat& f, int64_t count) {
    const std::string name = file.filename().string();
    switch (f.kind) {
        case IXA::kSampleKindVideo:
            return name + "  video  " + std::to_string(count) + " frames  " +
                   std::to_string(f.width) + "x" + std::to_string(f.height) + " at " +
                   Decimal(double(f.rateNumerator) / f.rateDenominator) + " fps";
        case IXA::kSampleKindAudio:
            return name + "  audio  " + std::to_string(count) + " samples  " +
                   std::to_string(f.sampleRate) + " Hz, " + std::to_string(8 * f.bytesPerSample) +
                   " bits, mono";
        default:
            return name + "  data  " + std::to_string(count) + " packets  ANC";
    }
}

// The files the writer's consumer made, removed after a failed export: they
// hold only part of it.
void RemoveFiles(const std::map<int32_t, qelsim::IxaTrackRecord>& tracks) {
    for (const auto& [index, track] : tracks) {
        std::error_code ignored;
        if (!track.file.empty()) std::filesystem::remove(track.file, ignored);
    }
}

}  // namespace

void RunIxaExport(const Options& options, std::ostream& out) {
    const std::filesystem::path folder = std::filesystem::absolute(options.Required("out"));
    const int32_t frames = options.Number("frames", 50, 1, 1000);
    const ProjectRate& rate = RateOption(options, {"25", "29.97"});
    const int32_t audioTracks = options.Number("audio-tracks", 2, 0, 8);
    const std::string rangeKind = options.Choice("ranges", {"whole", "inout", "spanned"});

    // The project: its rate and raster.
    SetSmallProject(rate, kWidth, kHeight);

    // V1, A1..An and D1, each a clip of its own generated media, marked in the
    // middle three fifths.
    qeltest::SequenceBuilder b(rate.exact);
    AddGeneratedTracks(b, kWidth, kHeight, frames, int16_t(audioTracks));
    b.Data(1).Clip(b.DataMedia(frames), 0, frames);
    b.Marks(frames / 5, frames - frames / 5).Name("qelhost");
    qeltest::Sequence sequence = b.Build();

    ExportInfo info;
    info.exportRangeList = RangesOf(rangeKind, sequence, frames);

    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) throw HostError("cannot make " + folder.string() + ": " + made.message());

    // The writer plug-in's sample consumer; the sequence is its own output
    // master mob, so the writer's tracks are numbered as the sequence's.
    qelsim::IxaWriterScript script;
    script.mediaFolder = folder.string();
    int32_t writer = 0;
    NUXPtr<IXA::IMediaWriter> mediaWriter = qelsim::MakeIxaWriter(script, &writer);
    NUXPtr<IXA::ISampleConsumer> consumer;
    if (mediaWriter->GetSampleConsumer(0, consumer.Out()) < 0 || !consumer) {
        throw HostError("the writer plug-in gave no sample consumer");
    }
    std::vector<int32_t> trackIndices;
    for (int32_t i = 1; i <= audioTracks + 2; ++i) trackIndices.push_back(i);

    qelsim::Owned<ATrackLabelList> audioLabels(ATrackLabelList::New());
    for (int16_t n = 1; n <= audioTracks; ++n) audioLabels->Add(NewTrackLabel(kTrackKindAudio, n));
    videoVitals_t vitals;
    vitals.width = kWidth;
    vitals.fieldHeight = kHeight;
    vitals.fieldCount = 1;
    PlayerUncompressedVideoParameters pictures;
    pictures.pixelFormat = FourCC("BGRA");
    pictures.componentType = 1;  // 8 bits
    pictures.frameLayout = {FourCC("FRAM"), -1, false};
    // One channel per track, as the writer keeps them.
    AudioMixdownFormat_t mixdown(kMixdownDirectOut);
    mixdown.m_option1 = 2;
    DefaultExportPlayerParams params;
    HostProgress progress;

    try {
        ExportTrackGroupToIXA(sequence, info, audioLabels.get(), sequence, vitals, pictures,
                              mixdown, kAudioClock_48000, kAudioBits, trackIndices, consumer.Get(),
                              &params, &progress, false, false, 0);
    } catch (...) {
        RemoveFiles(qelsim::IxaConsumerTracks(writer, 0));
        throw;
    }

    const auto tracks = qelsim::IxaConsumerTracks(writer, 0);
    int32_t exported = 0;
    for (const ExportRange& r : info.exportRangeList) exported += r.length();
    out << "ixa-export: " << exported << " of " << frames << " frames, ranges "
        << Describe(info.exportRangeList) << ", into " << folder.string() << "\n";
    for (const auto& [index, track] : tracks) {
        if (track.file.empty()) continue;
        out << "  " << Line(track.file, track.format, track.SampleCount()) << "\n";
    }
}

}  // namespace qelhost
