#pragma once

// ANC data import: a caption file (or any ANC data file a caption producer
// plug-in reads) becomes a new clip with a SMPTE 436M ANC data track. The
// plug-in is picked by the file's extension and opens the file (Init); the
// import (ImportAncData) makes a file mob of new ANC media, puts a clip of it
// on data track 16/1 of the composition and plays the plug-in's packets
// through AncPluginProducer into the engine's media writer.
//
//   AncDataImporter importer(path, projectType, ER_29_97);
//   if (!importer.Init()) ...;                        // no plug-in, file not opened
//   importer.SetOverrideTC(&tc);
//   if (!importer.ImportAncData(&composition, &volumes)) ...;   // refused early
//
// After a failure of the play ImportAncData disposes of the composition (and
// the media made for it), writes null through the caller's pointer and
// raises the error ("BASE_USER_ABORT" after a cancel).

#include <cstdint>
#include <string>

#include "ancsdk/IADPProducer.h"
#include "engine/AComposition.h"
#include "engine/ExactEditRate.h"
#include "engine/MobManager.h"
#include "engine/ProjectType.h"
#include "engine/Timecode.h"
#include "nux/NUXPtr.h"

#include "ImportExport/QelExport.h"

class QEL_EXPORT AncDataImporter {
public:
    // path: the file's UTF-16 path, null-terminated, kept whole.
    AncDataImporter(const char16_t path[], projType_t projectType, ExactEditRate_t rate);
    AncDataImporter(const AncDataImporter& other) = default;
    AncDataImporter& operator=(const AncDataImporter& other) = default;
    ~AncDataImporter();

    bool Init();
    bool ImportAncData(AComposition** composition, VolumeGroup* volumes);

    // The starting timecode text: at most 14 characters are taken; a null
    // pointer does nothing. The caller's buffer holds 16 bytes at least.
    void GetStartingTC(char* text) const;
    void SetStartingTC(const char* text);
    void GetOverrideTC(timecode_t* tc) const;
    void SetOverrideTC(const timecode_t* tc);

private:
    std::u16string m_path;
    projType_t m_projectType;
    ExactEditRate_t m_rate;
    NUXPtr<AncSDK::IADPProducer> mp_producer;
    char m_startingTC[16] = {};
    timecode_t m_overrideTC{};
};
