#pragma once

// The host's source media: DV in QuickTime movies and PCM WAVE files on disk,
// read only as far as the engine's media descriptors need (the raster and
// length of the pictures, the format and data chunk of the sound). The
// engine's file mapper finds the frames in the files itself.

#include <cstdint>
#include <string>

#include "engine/AComposition.h"

#include "HostProject.h"
#include "support/SequenceBuilder.h"

namespace qelhost {

struct SourceFile {
    enum class Kind { DV, Wave };

    std::string name;  // as the user gave it, for messages
    std::string path;  // absolute
    Kind kind = Kind::DV;
    // DV: its frames, NTSC (720x480 at 29.97) or PAL (720x576 at 25).
    int64_t frames = 0;
    bool ntsc = false;
    // WAVE: its PCM samples and where they start.
    int32_t sampleRate = 0;
    int16_t channels = 0;
    int16_t bits = 0;
    int64_t dataOffset = 0;
    int64_t samples = 0;
};

// Reads what the engine needs to know of the file at `path`: a ".mov" must
// hold DV 25 video, a ".wav" 16- or 24-bit PCM. Raises HostError, naming the
// file, for a file that is missing, unreadable or neither.
SourceFile ReadSourceFile(const std::string& path);

// The source's length in whole frames at the sequence's rate (a sound's
// partial last frame left out).
int32_t SourceFrames(const SourceFile& file, const ProjectRate& rate);

// The file as a master mob of the builder (a WAVE file: one track a channel),
// described for the engine and located at its path.
AComposition* AddSourceMedia(qeltest::SequenceBuilder& builder, const SourceFile& file,
                             const ProjectRate& rate);

}  // namespace qelhost
