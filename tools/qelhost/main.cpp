// qelhost: runs the module's exports the way the editor does, on generated
// sequences, so that their files can be looked at with ffprobe and ffplay.

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "core/XError.h"
#include "qelsim/Console.h"

#include "CaptionCommand.h"
#include "AviCommand.h"
#include "QtCommand.h"
#include "QtRefCommand.h"
#include "CommandLine.h"
#include "HdvCommand.h"
#include "IxaExportCommand.h"
#include "L1Command.h"
#include "MpegEsCommand.h"
#include "RydCommand.h"
#include "WmCommand.h"
#include "WritebackCommand.h"
#include "XdcamCommand.h"

namespace {

// Takes the stream as a parameter because the same text serves two cases: main sends it to
// standard output when help is asked for and to standard error when the command line is wrong. A
// new command or option needs its entry here as well as in main's dispatch, since nothing ties the
// two together.
void PrintUsage(std::ostream& out) {
    // Adjacent string literals join into one, so the text is a single insertion up to each place
    // where a format list goes in. The lists for mpeg-es, hdv and xdcam are fetched from the
    // commands' own functions; the defaults and the other choices are typed out and have to be
    // kept in step by hand.
    out << "usage: qelhost <command> [options]\n"
           "\n"
           "  qelhost ixa-export --out DIR [--frames N] [--rate 25|29.97]\n"
           "                     [--audio-tracks K] [--ranges whole|inout|spanned]\n"
           "      Builds a sequence of generated video (320x180), K tracks of tone\n"
           "      (default 2) and one ANC data track, and exports it through the\n"
           "      media-access writer plug-in's sample consumer into DIR: the video\n"
           "      track as a NUT file of raw pictures, each audio track as a mono\n"
           "      24-bit WAV file, the ANC packets as a .anc file. --ranges: the\n"
           "      whole sequence (default), its in-to-out marks, or three spans.\n"
           "\n"
           "  qelhost writeback --out DIR [--frames N] [--audio-tracks K]\n"
           "                    [--replace IN-OUT]\n"
           "      Writes a generated composition (320x180 at 25, K tracks of tone)\n"
           "      back as a file through IXA_Exporter::DoFileWriteback into the\n"
           "      media-access writer plug-in, whose consumer writes each track\n"
           "      into DIR (a NUT file of raw pictures, a mono WAV per track).\n"
           "      --replace: the file is Hexor HQ (1920x1080) and frames IN to OUT-1\n"
           "      of it are then replaced with a changed composition's through\n"
           "      IXA_Exporter::DoPartialReplacementWriteback.\n"
           "\n"
           "  qelhost mpeg-es --out FILE [--frames N] [--format "
        << qelhost::MpegEsFormatNames()
        << "]\n"
           "      Plays a sequence of generated video through the MPEG-2 long-GOP\n"
           "      strategy and writes the engine's pictures as an MPEG-2 video\n"
           "      elementary stream (default format hdv1080i25).\n"
           "\n"
           "  qelhost hdv --out FILE [--frames N] [--format "
        << qelhost::HdvFormatNames()
        << "]\n"
           "              [--elementary no|yes]\n"
           "      Exports a sequence of generated video and two tracks of tone as HDV\n"
           "      (default format 1080i50) the way the editor's HDV export does: the\n"
           "      engine plays the audio into FILE.mpa (MPEG-1 Layer II) and the video\n"
           "      into FILE.mpg (MPEG-2), and the transport-stream multiplexer writes\n"
           "      FILE.m2t from them (the elementary files are then deleted). With\n"
           "      --elementary yes only the two elementary files are written.\n"
           "\n"
           "  qelhost ryd --out FILE [--frames N] [--rate 25|29.97] [--codec mpeg2|avc]\n"
           "              [--audio-tracks K]\n"
           "      Exports a sequence of generated video (1440x1080i), K tracks of tone\n"
           "      (0 to 16, default 4) and a track of captions as a RYD file: long-GOP\n"
           "      MPEG-2 (XDCAM HD 25) or AVC video, 24-bit PCM in stereo pairs, ANC.\n"
           "      The video track is also copied out as FILE.m2v or FILE.h264.\n"
           "\n"
           "  qelhost xdcam (--out FILE | --volume DIR) [--format "
        << qelhost::XdcamFormatNames()
        << "]\n"
           "                [--rate 25|29.97|50|59.94] [--frames N] [--channels K]\n"
           "                [--bits 16|24] [--anc no|yes]\n"
           "      Exports a sequence of generated video, K tracks of tone (default 4)\n"
           "      and, with --anc yes, a track of CEA-608 captions as an XDCAM MXF file\n"
           "      (default format imx50 at 25): into FILE, or as the next clip file\n"
           "      Clip/C<n>.MXF of the XDCAM volume DIR (a folder with MEDIAPRO.XML).\n"
           "\n"
           "  qelhost wm --out FILE.wmv [--frames N] [--rate 29.97|25]\n"
           "             [--profile custom|system|prx] [--prx FILE] [--passes 1|2]\n"
           "      Exports a sequence of generated video (320x240) and two tracks of\n"
           "      tone as a Windows Media file through binExportWM1: a custom profile\n"
           "      (default; WMV video with DV NTSC pixels, WMA stereo, two-pass video\n"
           "      with --passes 2), the first system profile, or the PRX file FILE.\n"
           "\n"
           "  qelhost avi --out FILE [--frames N] [--rate 25|24|29.97|30] [--avi-rate R]\n"
           "              [--codec dib|mjpg] [--audio-tracks K]\n"
           "      Exports a sequence of generated video (320x180) and K tracks of tone\n"
           "      (0 to 8, default 2, mixed to stereo 16-bit PCM) as an AVI file through\n"
           "      binExportAVI1: uncompressed bitmaps or Motion JPEG at R frames per\n"
           "      second (default the project's rate: frames are repeated or dropped).\n"
           "\n"
           "  qelhost qt --out FILE.mov [--frames N] [--rate 25|29.97|23.976]\n"
           "             [--mode rendered|same-as-source] [--codec jpeg|raw|apcn]\n"
           "             [--channels 2|8] [--fast-start yes|no]\n"
           "      Exports a sequence of generated video and two tracks of tone (start\n"
           "      timecode 01:00:00:00) as a QuickTime movie through binExportQT1:\n"
           "      rendered (320x180, Photo JPEG by default) with the movie atom first\n"
           "      (fast start, the default), or same as source from DV media (25 or\n"
           "      29.97), the DV frames copied as they are.\n"
           "\n"
           "  qelhost qt-ref --out FILE.mov [--rate 25|29.97] [--mixdown yes|no]\n"
           "                 [--audio-rate 48000|44100|32000] [--bits 16|24]\n"
           "                 [--aspect 4:3|16:9|none] SOURCE...\n"
           "      Cuts the sources one after another into a sequence (DV movies, .mov,\n"
           "      on V1; WAVE files, .wav, channel k on Ak) and exports it through\n"
           "      QTCompExportTrackGroup as a QuickTime reference movie, which refers\n"
           "      to the sources' frames and samples: its sound mixed down into\n"
           "      FILE.wav beside it (default), or with --mixdown no each sound track\n"
           "      referring to its WAVE file. The rate is the first DV source's.\n"
           "\n"
           "  qelhost captions --out FILE.qcc [--frames N] [--rate 25|29.97]\n"
           "      Exports a clip of CEA-608/708 captions (436M ANC data) as a QEL caption\n"
           "      file through the default caption decoder, imports the file back as an\n"
           "      ANC data clip and compares the two frame by frame.\n"
           "  qelhost l1 [--frames N] [--width W] [--height H] [--mode async|sync]\n"
           "             [--filter no|yes] [--threads K]\n"
           "      Plays a generated HDR sequence (PQ-coded 16-bit frames, default\n"
           "      1920x1080 at 24, 48 frames) through the Dolby Vision level-1 analysis\n"
           "      (version 4) and prints each frame's min, mid and max as CSV, in PQ and\n"
           "      in cd/m^2: as deferred tasks on K threads (default one per core) or\n"
           "      synchronously, with or without the temporal filter.\n"
           "\n"
           "  N: 1 to 1000 frames (default 50). Ctrl-C cancels an export; a failed or\n"
           "  cancelled export leaves none of its files. Exit status: 0 done, 1 the\n"
           "  export failed, 2 a wrong command line.\n";
}

// The error as the user should read it.
std::string Describe() {
    // Rethrows the exception being handled to sort it by type, so this may be called only from
    // inside a catch block, as main does. With no exception in flight, a bare throw ends the
    // program through std::terminate. Handlers are tried in order, so XError gets its own
    // treatment before the general std::exception case is considered.
    try {
        throw;
    } catch (const XError& e) {
        // A cancelled export arrives as an XError like a failure does. It is told apart by this
        // code and reduced to one word, but main still answers exit status 1 for it.
        if (e.FindCode("BASE_USER_ABORT")) return "cancelled";
        std::string text = e.ExpandText(false);
        // The file functions' errors carry the system's error number.
        if (const std::string* number = e.FindParam("int32 errno")) {
            text += ": " + std::string(std::strerror(std::atoi(number->c_str())));
        }
        return text;
    } catch (const std::exception& e) {
        // The text is copied into the returned string, so it stays valid after the exception
        // object is gone.
        return e.what();
    } catch (...) {
        // Takes in whatever is thrown that is neither of the types above, so that nothing escapes
        // from here into main's own handler.
        return "unknown error";
    }
}

}  // namespace

// Takes the first argument as the command, hands the rest to that command's function and turns the
// outcome into the exit status: 0 when it returns, 2 for a UsageError, 1 for any other exception.
// Results go to standard output and errors to standard error, so output such as the CSV of l1 can
// be redirected without the error messages mixed in.
int main(int argc, char** argv) {
    // The engine's developer console is a window of its own on the host: its
    // lines stay off the terminal, where the progress line is drawn, unless
    // QELHOST_CONSOLE is set.
    qelsim::SetConsoleEcho(std::getenv("QELHOST_CONSOLE") != nullptr);
    // The program name is left out, so args[0] is the command.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The empty test has to come first: it keeps args[0] from being read when there is no
    // argument. Help is recognised only as the first word; in "qelhost avi --help" the word goes
    // to the avi command's options instead.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        // A bare "qelhost" counts as a wrong command line, with the usage on standard error and
        // status 2. A request for help is a success, with the same text on standard output and
        // status 0.
        PrintUsage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? 2 : 0;
    }
    // Declared outside the try block because the last handler names the command in its message.
    // The reference stays valid since args is const and lives until main ends.
    const std::string& command = args[0];
    // There is at least one argument at this point, so begin() + 1 is in range. For "hdv --out a"
    // the rest is "--out" and "a"; for a command alone it is empty.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // The Options objects are built inside the try block too, so an exception thrown while the
    // options are parsed reaches the same handlers as one thrown by the export.
    try {
        // Names are compared exactly, including case. The list given to Options holds the
        // command's option names as in the usage, without the leading dashes, and an option added
        // to a command has to be added to its list here.
        if (command == "ixa-export") {
            qelhost::RunIxaExport(
                qelhost::Options(rest, {"out", "frames", "rate", "audio-tracks", "ranges"}),
                std::cout);
        } else if (command == "ryd") {
            qelhost::RunRyd(
                qelhost::Options(rest, {"out", "frames", "rate", "codec", "audio-tracks"}),
                std::cout);
        } else if (command == "xdcam") {
            // Both "out" and "volume" are listed although the usage offers them as alternatives;
            // the choice between them is not checked here but left to what is called.
            qelhost::RunXdcam(qelhost::Options(rest, {"out", "volume", "format", "rate", "frames",
                                                      "channels", "bits", "anc"}),
                              std::cout);
        } else if (command == "hdv") {
            qelhost::RunHdv(qelhost::Options(rest, {"out", "frames", "format", "elementary"}),
                            std::cout);
        } else if (command == "wm") {
            qelhost::RunWm(qelhost::Options(rest, {"out", "frames", "rate", "profile", "prx", "passes"}),
                           std::cout);
        } else if (command == "captions") {
            qelhost::RunCaptions(qelhost::Options(rest, {"out", "frames", "rate"}), std::cout);
        } else if (command == "avi") {
            qelhost::RunAvi(qelhost::Options(rest, {"out", "frames", "rate", "avi-rate", "codec",
                                                    "audio-tracks"}),
                            std::cout);
        } else if (command == "qt") {
            qelhost::RunQt(qelhost::Options(rest, {"out", "frames", "rate", "mode", "codec",
                                                   "channels", "fast-start"}),
                           std::cout);
        } else if (command == "qt-ref") {
            // Gets the bare arguments instead of an Options object, because this command also
            // takes a row of source files that belong to no option name.
            qelhost::RunQtRef(rest, std::cout);
        } else if (command == "l1") {
            // The one command without an "out" option: its result is the CSV text written to the
            // stream passed here.
            qelhost::RunL1(qelhost::Options(rest, {"frames", "width", "height", "mode", "filter",
                                                   "threads"}),
                           std::cout);
        } else if (command == "mpeg-es") {
            qelhost::RunMpegEs(qelhost::Options(rest, {"out", "frames", "format"}), std::cout);
        } else if (command == "writeback") {
            qelhost::RunWriteback(
                qelhost::Options(rest, {"out", "frames", "audio-tracks", "replace"}), std::cout);
        } else {
            // Thrown rather than printed on the spot, so that an unknown command takes the same
            // way out as other usage errors: message, usage text, status 2.
            throw qelhost::UsageError("unknown command \"" + command + "\"");
        }
        // Reached when the command's function has returned normally. Failure is signalled by
        // exceptions alone, so a command that swallowed its error would be reported as done.
        return 0;
    } catch (const qelhost::UsageError& e) {
        // This handler has to stand before the catch-all, which would otherwise take usage errors
        // as failed exports with status 1. A mistyped command "foo" prints: qelhost: unknown
        // command "foo", then a blank line and the usage.
        std::cerr << "qelhost: " << e.what() << "\n\n";
        PrintUsage(std::cerr);
        return 2;
    } catch (...) {
        // Describe rethrows the current exception, so it has to be called within this handler. The
        // command's name leads the message, as in "qelhost hdv: cancelled". The usage is left out
        // here because the command line was not the trouble.
        std::cerr << "qelhost " << command << ": " << Describe() << "\n";
        return 1;
    }
}
