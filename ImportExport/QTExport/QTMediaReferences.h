#pragma once

// The media references of a reference movie: one segment of a source file
// added to the media of the track being written, as a data reference to the
// file and sample references into it (video: the frames the engine's file
// mapper finds; audio: a run of sound samples). The caller has begun the
// track's media edits and ends them afterwards.
//
// Both writers take a new reference to the manager and release it on every
// way out. Times are computed in 64 bits; a result that does not fit its
// 32-bit output raises "CORE_INVALID_VALUE" rather than being cut.

#include <cstdint>

#include "engine/ExactEditRate.h"
#include "engine/TrackLabel.h"
#include "engine/VideoVitals.h"
#include "nux/INUXComponentFactory.h"
#include "nux/INUXString.h"
#include "nux/NUXPtr.h"
#include "qtwrapper/QTWrapper.h"

class AComponent;
class AComposition;
class AFileLocator;

// One QuickTime track that a channel of the reference export writes.
struct ReferenceTrackRecord {
    int32_t trackID = 0;
    int32_t mediaDuration = 0;    // media units already added to the track's media
    uint32_t sampleFourChar = 0;  // 0 until the first audio segment
    bool littleEndian = false;
};

// Frames [position, position + frameCount) of the file mob's video as
// references of trackID's media (time scale timeScale). locator: the file
// to reference (null: the file mob's own). Out: vitals (the descriptor's),
// firstFrameOffset (media time of the first frame in what was added),
// addedTime, mediaDuration (frameCount frames), rate (16.16). False, with
// nothing added, when the file's reference path cannot be made.
bool WriteVideoFileMobToMedia(INUXComponentFactory* factory,
                              NUXPtr<QTWrapper::IQTExportManager> manager, AComposition* fileMob,
                              _TrackLabel_t label, int32_t trackID, int32_t position,
                              int32_t frameCount, int32_t timeScale, int32_t* addedTime,
                              int32_t* rate, bool networkReferences, bool allowShareCreation,
                              videoVitals_t* vitals, int32_t* firstFrameOffset,
                              int32_t* mediaDuration, int16_t aspect, AFileLocator* locator);

// Edit units [position, position + length) of the component, in the file
// mob's sound, as one run of sample references of the record's track. Sets
// the record's sample four-char and byte order; *samplesWritten the samples
// added, *rate the sample rate over the time scale (16.16). False, with
// nothing added, when the file's reference path cannot be made.
bool WriteAudioFileMobToMedia(INUXComponentFactory* factory,
                              NUXPtr<QTWrapper::IQTExportManager> manager, AComposition* fileMob,
                              AComponent* component, _TrackLabel_t label,
                              ReferenceTrackRecord* record, int32_t position, int32_t length,
                              int32_t timeScale, int32_t* samplesWritten, int32_t* rate,
                              bool networkReferences, bool allowShareCreation);

// Raises "CORE_INVALID_VALUE" naming the method and the value.
[[noreturn]] void RaiseReferenceInvalidValue(const char* method, const char* name, int64_t value);

// A new string object holding the UTF-16 path (with its terminator). A null
// factory or string object raises NUX_E_NULLOBJECT as an int32_t exception.
NUXPtr<INUXString> NewPathString(INUXComponentFactory* factory, const char16_t* path);

// editUnits at editRate as samples at audioRate, rounded half away from zero;
// the NTSC rates count as their true rates (29.97003, 23.976024, 59.940006).
// A result beyond 32 bits raises "CORE_INVALID_VALUE".
int32_t EditUnitsToAudioSamples(int32_t editUnits, ExactEditRate_t editRate, double audioRate);
