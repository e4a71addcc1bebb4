#pragma once

// The engine's mix-down file writer: AudioMixdownExport plays a range of a
// track group and writes its audio, mixed down as every mix writer mixes it
// (engine/AudioMixdownWriter.h), as a sound file: WAVE (little-endian PCM) or
// AIFF (big-endian PCM) of the rate, sample size and channel count asked.

#include <cstdint>

#include "engine/ATrackGroup.h"
#include "engine/AudioMixdownFormat.h"
#include "engine/AudioMixdownWriter.h"

class AFileLocator;
class SequenceMonitorInterface;

constexpr AudioExportFileType kAudioExportFileAIFF = 2;
constexpr AudioExportFileType kAudioExportFileWAVE = 4;

// Writes the mix of [start, stop) of `trackGroup` (its audio tracks, only the
// enabled ones with enabledTracksOnly) to `file`, replacing what it held:
// `sampleRate` samples per second of `sampleBits` bits (16 or 24; a value of
// 2 or 3 is taken as bytes per sample), channels by `format`. Raises
// "CORE_UNABLE_TO_DO" for a file type, rate or size it cannot write and
// "FILE_WRITE_FAILED" ("str path") when the file cannot be written; the
// partial file is deleted then. monitor, mixFlag, audioTrackFlag, useMarks and
// the reserved values are recorded only.
void AudioMixdownExport(SequenceMonitorInterface* monitor, ATrackGroup* trackGroup,
                        AFileLocator* file, AudioExportFileType fileType, int32_t start,
                        int32_t stop, uint8_t mixFlag, int32_t sampleRate, int32_t sampleBits,
                        AudioMixdownFormat_t format, bool enabledTracksOnly, bool audioTrackFlag,
                        uint8_t useMarks, void* reserved1, int32_t reserved2);
