#pragma once

// The engine's flattening of a composition for a writer plug-in and its
// conversion of a mob into an AAF file.

#include <cstdint>
#include <set>
#include <string>

#include <unicode/unistr.h>

#include "engine/AComposition.h"
#include "ixa/IXAAAFClips.h"
#include "ixa/IXAExportInitialData.h"
#include "ixa/IXAMediaWriter.h"
#include "ixa/IXAOperableMobs.h"
#include "nux/NUXPtr.h"

class ATrackLabelList;

namespace IXA {

// Flattens the composition into what a writer takes:
// - the track label list: the enabled picture, sound and data tracks, sound
//   tracks beyond maxAudioChannels (0: no limit) left out;
// - the track numbers: the writer's index of each listed track (0, 1, ...);
// - the track group: a group that plays the listed tracks of the composition,
//   with its marks, start timecode and name;
// - the flattened composition: a master mob with one track per listed track,
//   each over a new file mob of the composition's length whose descriptor is
//   of the class of the track's first media, with the picture vitals and the
//   sound rate and depth of initialData where it has them (the source's
//   otherwise), the source's colour labels and reference levels;
// - the sequence mob: a composition mob whose tracks play the flattened
//   composition's.
// Every object is new and the caller's. A null composition gives empty mobs.
// The extension, the two writer flags, the option and the committed clips do
// not change what is made.
OperableMobsRef CreateFlattenedMobs(ExportInitialData& initialData,
                                    const std::set<_aafZQMobID_t>& committedClipIDs,
                                    AComposition* composition, const std::u16string& mediaExtension,
                                    bool volumeFlag, bool writerFlag, bool flatteningOption,
                                    uint32_t maxAudioChannels);

}  // namespace IXA

class IXAFileWritebackSession {
public:
    // An AAF file of the mob and of every mob its tracks reach down to the
    // file mobs, the mob first, each once; mobs whose ids are in clipIDs (and
    // what only they reach) are left out. A file mob's essence descriptor
    // describes the mob's own media descriptor. Null for a null mob.
    static NUXPtr<IAAFFile> ConvertMobToAAFFile(AComposition* mob,
                                                const std::set<_aafZQMobID_t>& clipIDs,
                                                std::set<std::string>* texts);
    // Tells the writer the write size that suits the path's volume.
    static void SetupEfficientWriteSize(IXA::IMediaWriter* writer, const icu::UnicodeString& path);
    // Saves the file for debugging (the stand-in records "Dump <name>" among
    // the AAF file events). Negative when it cannot.
    static int32_t SaveAAFDump(IAAFFile* file);
};

// Whether any sound descriptor of the file has multichannel-audio labels.
int32_t AAFHasMCALabelSubDescriptors(IAAFFile* file, bool* has);
// Labels every sound file mob of the file from the tracks of the list: each
// sound track its channel's tag symbol ("chL", "chR", "chC", "chLFE", "chLs",
// "chRs" for the first six, "chM1" beyond). NUX_E_POINTER for a null file or
// list, NUX_E_FAIL when the file has no sound descriptor.
int32_t AddMCALabelSubDescriptorsToAAF(AComposition* composition, ATrackLabelList* labels,
                                       AComposition* flattened, IAAFFile* file, bool replace);
