#pragma once

// The reference movie's track writers: one exported track of a sequence as
// reference tracks of a QuickTime movie whose samples point into the source
// files, and the sound track that references an audio mix-down file.
//
// Every writer takes a new reference to the manager and releases it on every
// way out. Movie times are counted in 64 bits and one target frame lasts
// TargetUnitsToMovieTime(timeScale) movie units, also for filler and gaps; a
// time that does not fit the wrapper's 32 bits raises "CORE_INVALID_VALUE".
// A failure leaves the tracks already made in the movie: the caller deletes
// the movie.

#include <cstdint>
#include <set>
#include <string>

#include "engine/AComponent.h"
#include "engine/AComposition.h"
#include "engine/ATrackGroup.h"
#include "engine/PrecomputeChooser.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXPtr.h"
#include "qtwrapper/QTWrapper.h"

#include "ImportExport/QTExport/QTFileMobSearch.h"

class ADirLocator;
class AFileLocator;
class AMediaDesc;

// The filler mob's video track.
inline constexpr _TrackLabel_t kQTRefFillerLabel{kTrackKindVideo, 1};

// Writes each channel of the track at trackIndex of the group between
// inPoint and outPoint (the group's edit units) with WriteTrackToMovie; of a
// video track of a stereoscopic group without bothEyes only channel 1.
void WriteTrackChannelsToMovie(INUXComponentFactory* factory,
                               NUXPtr<QTWrapper::IQTExportManager> manager,
                               ATrackGroup* trackGroup, uint8_t bothEyes,
                               const PrecomputeChooser* chooser, int16_t trackIndex,
                               int32_t inPoint, int32_t outPoint, int32_t timeScale,
                               int32_t rateDivisor, bool renderEffects, bool mixdownAudio,
                               AComposition* fillerMob, int16_t width, int16_t height,
                               bool checkMediaOnline, bool networkReferences,
                               bool allowShareCreation, int16_t trackNumber, int16_t trackTotal,
                               uint8_t* effectsRendered, int16_t audioListEmpty,
                               ADirLocator* movieFolder, VolumeGroupForFn volumeGroupFor,
                               int16_t aspect, std::set<std::string>* stopIfs);

// One channel of a video (type 1) or sound (type 2) component between inPoint
// and outPoint (its own edit units) as a QuickTime track ('vide' in the movie
// time scale, 'soun' at the media preferences' audio rate; a sound channel
// gets one more track per further sample format). Segments without media
// (gaps, or offline video without a filler mob) stay empty track time; a
// channel without any media leaves no track. Other component types write
// nothing. rateDivisor, mixdownAudio and audioListEmpty are not read.
// stopIfs (may be null) go to the file mob search and its rendering, so that
// an unattended export asks no question.
void WriteTrackToMovie(INUXComponentFactory* factory, NUXPtr<QTWrapper::IQTExportManager> manager,
                       AComponent* component, const PrecomputeChooser* chooser, int32_t inPoint,
                       int32_t outPoint, int32_t timeScale, int32_t rateDivisor,
                       bool renderEffects, bool mixdownAudio, AComposition* fillerMob,
                       int16_t width, int16_t height, bool checkMediaOnline,
                       bool networkReferences, bool allowShareCreation, int16_t trackNumber,
                       int16_t trackTotal, uint8_t* effectsRendered, int16_t audioListEmpty,
                       ADirLocator* movieFolder, int16_t channel, VolumeGroupForFn volumeGroupFor,
                       int16_t aspect, std::set<std::string>* stopIfs);

// A sound track referencing the samples of the mix-down file at audioRate (0:
// the media preferences' audio rate). Raises the translated
// "QTWCreateRefTrackFromAudioMix failed" when the wrapper refuses.
void AddAudioMixdownTrack(INUXComponentFactory* factory,
                          NUXPtr<QTWrapper::IQTExportManager> manager, AFileLocator* mixdownFile,
                          AMediaDesc* descriptor, int32_t timeScale, int32_t rateDivisor,
                          bool networkReferences, bool allowShareCreation, int16_t trackNumber,
                          int16_t trackTotal, int32_t audioRate);
