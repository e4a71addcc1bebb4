/*
 * Cuts DV movies and WAVE files given on the command line into one sequence and exports it as a
 * QuickTime reference movie. The arguments are split into options and sources, each source is
 * probed, and one standard is settled for all of them before the project and the sequence are
 * made. CutSources lays pictures and sound end to end on their own tracks. Afterwards the movie is
 * read back to report the files it refers to, telling the given sources from the audio mix-down.
 */
#include "QtRefCommand.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/FileLocator.h"
#include "engine/IExportSetting.h"
#include "engine/PrecomputeChooser.h"
#include "engine/QTExportSetting.h"
#include "engine/Timecode.h"
#include "qelsim/Qt.h"

#include "CommandLine.h"
#include "HostProgress.h"
#include "HostProject.h"
#include "HostSourceFiles.h"
#include "ImportExport/QTExport/QTRefExport.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

const std::set<std::string> kOptions = {"out", "rate", "mixdown", "audio-rate", "bits", "aspect"};

// The options ("--name value") and, among them, the source files.
struct CommandArgs {
    std::vector<std::string> options;
    std::vector<std::string> sources;
};

// An argument that starts with two dashes takes the next one as its value, whatever that is; the
// others are sources, kept in order. "--rate 25 a.mov b.wav" gives the options "--rate", "25" and
// the sources "a.mov", "b.wav".
CommandArgs SplitSources(const std::vector<std::string>& args) {
    CommandArgs split;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) != 0) {
            split.sources.push_back(args[i]);
            continue;
        }
        split.options.push_back(args[i]);
        // The increment skips the value, which would otherwise be taken for a source. An option at
        // the very end goes on alone, without a value.
        if (i + 1 < args.size()) split.options.push_back(args[++i]);
    }
    return split;
}

// The picture aspect the movie is marked with: 1 4:3, 2 16:9, 0 none.
int16_t AspectCode(const std::string& aspect) {
    return aspect == "4:3" ? 1 : aspect == "16:9" ? 2 : 0;
}

// The sequence's standard: --rate, else the first DV source's, else PAL;
// every DV source must be of it.
bool NtscSequence(const Options& options, const std::vector<SourceFile>& files) {
    // The empty default tells a rate that was not given from one that was; only then may the
    // sources decide.
    const std::string named = options.Text("rate", "");
    const auto firstDV = std::find_if(files.begin(), files.end(), [](const SourceFile& f) {
        return f.kind == SourceFile::Kind::DV;
    });
    const bool ntsc = !named.empty()           ? options.Choice("rate", {"25", "29.97"}) == "29.97"
                      : firstDV != files.end() ? firstDV->ntsc
                                               : false;
    // WAVE files pass unchecked, as their length is converted to whatever rate the sequence has.
    // The check also covers a rate named by the user that contradicts the sources.
    for (const SourceFile& f : files) {
        if (f.kind == SourceFile::Kind::DV && f.ntsc != ntsc) {
            throw HostError(f.name + ": DV " + (f.ntsc ? "NTSC at 29.97" : "PAL at 25") +
                            ", but the sequence runs at " + (ntsc ? "29.97" : "25"));
        }
    }
    return ntsc;
}

// V1: the DV sources one after another; A1..An: the WAVE sources one after
// another, channel k of each on Ak, filler where a source has fewer channels.
// Answers the sequence's length.
int32_t CutSources(qeltest::SequenceBuilder& b, const std::vector<SourceFile>& files,
                   const ProjectRate& rate) {
    using Track = qeltest::SequenceBuilder::TrackBuilder;
    std::vector<Track> video;
    std::vector<Track> audio;
    int16_t channels = 0;
    for (const SourceFile& f : files) {
        // V1 is made once, at the first DV source, so a sequence of sound alone has no video
        // track.
        if (f.kind == SourceFile::Kind::DV && video.empty()) video.push_back(b.Video(1));
        // The widest WAVE file sets the number of audio tracks.
        if (f.kind == SourceFile::Kind::Wave) channels = std::max(channels, f.channels);
    }
    for (int16_t n = 1; n <= channels; ++n) audio.push_back(b.Audio(n));

    // Pictures and sound advance separately, both from 0: a WAVE file named after a movie does not
    // start where the movie ends.
    int32_t videoEnd = 0;
    int32_t soundEnd = 0;
    std::vector<int32_t> trackEnds(audio.size(), 0);
    for (const SourceFile& f : files) {
        // Called once for each mention, so a file named twice is added twice.
        AComposition* media = AddSourceMedia(b, f, rate);
        const int32_t frames = SourceFrames(f, rate);
        if (f.kind == SourceFile::Kind::DV) {
            video.front().Clip(media, 0, frames);
            videoEnd += frames;
            continue;
        }
        for (int16_t channel = 1; channel <= f.channels; ++channel) {
            const size_t at = size_t(channel - 1);
            // Filler is added only when a later source needs the track again. After a stereo file
            // of 50 frames and a mono one of 30, track 2 ends at 50 while the sound ends at 80, so
            // a following stereo file first puts 30 frames of filler there.
            if (trackEnds[at] < soundEnd) audio[at].Filler(soundEnd - trackEnds[at]);
            audio[at].Clip(media, 0, frames, channel);
            trackEnds[at] = soundEnd + frames;
        }
        // Moves on once a source, after all its channels, so that they start together.
        soundEnd += frames;
    }
    return std::max(videoEnd, soundEnd);
}

// The files the movie's tracks refer to, in the order of their first use.
std::vector<std::string> ReferencedFiles(const std::string& movie) {
    std::vector<std::string> files;
    for (const qelsim::QtReadTrack& track : qelsim::ReadQtMovie(movie).tracks) {
        for (const std::string& ref : track.dataRefs) {
            // A linear search keeps the order of first use, which a set would lose; an empty
            // reference names no file and is left out.
            if (!ref.empty() && std::find(files.begin(), files.end(), ref) == files.end()) {
                files.push_back(ref);
            }
        }
    }
    return files;
}

}  // namespace

void RunQtRef(const std::vector<std::string>& args, std::ostream& out) {
    const CommandArgs split = SplitSources(args);
    const Options options(split.options, kOptions);
    const std::filesystem::path path = std::filesystem::absolute(options.Required("out"));
    const bool mixdown = options.Choice("mixdown", {"yes", "no"}) == "yes";
    const int32_t audioRate = std::stoi(options.Choice("audio-rate", {"48000", "44100", "32000"}));
    const int32_t bits = options.Choice("bits", {"16", "24"}) == "24" ? 24 : 16;
    const std::string aspect = options.Choice("aspect", {"4:3", "16:9", "none"});
    if (split.sources.empty()) throw UsageError("qt-ref needs one or more source files");

    std::vector<SourceFile> files;
    // All sources are read before the project is set, so a bad one ends the command before any
    // engine state is changed.
    for (const std::string& source : split.sources) files.push_back(ReadSourceFile(source));
    const bool ntsc = NtscSequence(options, files);
    const ProjectRate& rate = SetDVProject(ntsc);

    qeltest::SequenceBuilder b(rate.exact);
    const int32_t frames = CutSources(b, files, rate);
    b.StartTimecode(TCConstruct(1, 0, 0, 0, TimecodeFps(rate), false));
    b.Name("qelhost");
    qeltest::Sequence sequence = b.Build();

    QTExportSetting setting;
    setting.SetInt(IExportSetting::kKeyAudioSampleRate, audioRate);
    // The setting takes bytes, 2 or 3, while the export call below takes the same size in bits;
    // both come from one variable so that they agree.
    setting.SetInt(IExportSetting::kKeyAudioSampleSize, bits / 8);
    std::unique_ptr<AFileLocator> destination(AFileLocator::New());
    destination->SetPath(path.string().c_str());
    const PrecomputeChooser chooser(0);
    // Unattended: a question becomes an error or is passed over.
    std::set<std::string> stopIfs;
    bool effectsRendered = false;
    {
        HostProgress interrupt;
        // Refers to the progress object above it and is destroyed before it; the block ends both
        // before anything is printed.
        ProgressLine line(interrupt);
        QTCompExportTrackGroup(sequence, 0, &chooser, 0, -1, destination.get(), true, false, false,
                               mixdown, false, AspectCode(aspect), false, false, false, false,
                               false, audioRate, bits, nullptr, &effectsRendered, nullptr, &setting,
                               &stopIfs);
    }
    // A name the wrapper refuses as too long ends the export without an
    // error, and without the movie.
    if (!std::filesystem::exists(path)) throw HostError(path.string() + ": no movie was written");

    out << "qt-ref: " << path.string() << "  reference movie, " << frames << " frames at "
        << rate.name << " (DV " << (ntsc ? "NTSC" : "PAL") << "), "
        << (aspect == "none" ? "no aspect" : aspect) << ", timecode 01:00:00:00  "
        << std::filesystem::file_size(path) << " bytes\n";
    // These are the absolute paths that were also given to the locators, compared with the movie's
    // references as exact text. A reference that matches none of them is reported as the mix-down.
    std::set<std::string> sources;
    for (const SourceFile& f : files) sources.insert(f.path);
    for (const std::string& ref : ReferencedFiles(path.string())) {
        if (sources.count(ref) != 0) {
            out << "qt-ref:   refers to " << ref << "\n";
        } else {
            out << "qt-ref: " << ref << "  audio mix-down, " << audioRate << " Hz " << bits
                << "-bit  " << std::filesystem::file_size(ref) << " bytes\n";
        }
    }
}

}  // namespace qelhost
