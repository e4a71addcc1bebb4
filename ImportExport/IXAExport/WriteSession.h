#pragma once

// One output of a media-access writeback (one file, one stereo eye, or one
// volume): the writer plug-in that writes it, the target the writer asked for,
// the compositions to export and what their flattening made of them. A
// behaviour creates it, the writeback driver owns it, every step reads and
// writes its fields.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "engine/AComposition.h"
#include "engine/AObject.h"
#include "engine/AudioMixdownFormat.h"
#include "engine/CAvList.h"
#include "engine/PlayerUncompressedVideoParameters.h"
#include "engine/ProjectGlobals.h"
#include "ixa/IXAExportInitialData.h"
#include "ixa/IXAMediaWriter.h"
#include "ixa/IXAOperableMobs.h"
#include "nux/NUXPtr.h"

#include "componentbase/ZQ_AAFClips.h"

class ABin;

struct WriteSession {
    // The lists are created empty.
    WriteSession();
    // Disposes of the flattened groups' track groups and track label lists and
    // of every cloned mob, then releases the AAF lists, the engine lists and
    // the writer. A disposal that fails is logged; the others still happen.
    ~WriteSession();
    WriteSession(const WriteSession&) = delete;
    WriteSession& operator=(const WriteSession&) = delete;

    ABin* bin = nullptr;  // the bin of a volume writeback; null for a file
    NUXPtr<IXA::IMediaWriter> mediaWriter;
    _nuxUID writerUID{};      // null for volumes
    icu::UnicodeString path;  // container path, or the volume root
    bool completed = false;   // the writer ended the write successfully
    IXA::ExportInitialData initialData;
    videoFormat_t videoFormat = kVideoFormat_None;
    bool interlaced = false;
    _nuxUID codingUID{};  // target essence coding, an AAF-ordered SMPTE label
    int32_t editRateNum = 0;
    int32_t editRateDen = 0;
    int32_t audioSampleRate = 0;
    int32_t audioBitDepth = 0;
    IXA::ExportInitialData::WrappingType audioWrapping = IXA::ExportInitialData::kWrappingNone;
    asAudioMixMode_t audioMixMode = kAudioMixMode_None;
    _nuxUID audioCodingUID{};
    AudioMixdownPackageFormat_t audioPackageFormat = kAudioPackage_SingleChannel;
    int32_t bitDepth = 10;
    bool proxy = false;             // the sample-provider preferences are raised for it
    bool flatteningOption = false;  // handed to the flattening of mobs
    std::u16string formatDescriptorText;
    bool overrideFlag = false;  // handed to the track-group export
    PlayerUncompressedVideoParameters uncompressedParams;
    AObjPtr<CAvList> exportMobs;               // the compositions to export
    std::set<_aafZQMobID_t> committedClipIDs;  // clips not to be written again
    std::vector<IXA::OperableMobsRef> flattenedGroups;
    NUXPtr<ZQ_AAFClips> masterAAFFiles;
    NUXPtr<ZQ_AAFClips> sequenceAAFFiles;
    NUXPtr<ZQ_AAFClips> sequenceFullAAFFiles;
    AObjPtr<CAvList> binReturnMobs;  // handed back to the bin when a volume session completes
    std::vector<AComposition*> clonedMobs;  // owned: made for this session
    int32_t savedPrefInteger = 0;
    float savedPrefFloat = 0.0f;
    // 1: the session writes the project's single picture.
    Stereoscopic::SSProjectFormat_e stereoFormat = Stereoscopic::SSProjectFormat_e(1);
    bool mediaOffline = false;       // the user chose to export with offline media
    int32_t audioEffectsDepth = -1;  // 1 for a session that exports a sequence
};
