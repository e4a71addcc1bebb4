#pragma once

// The host's media creation settings, which the engine reaches through
// QELCallbackGlobals: the compression and video format that new media (a
// render, an import) are made with, per kind of media. Null until the host
// installs one.

#include <cstdint>

#include "engine/ProjectType.h"

// Setting numbers.
constexpr int32_t kMediaCreationRender = 5;  // rendered effects (precomputes)

class Qel_MediaCreationSettingInterface {
public:
    virtual ~Qel_MediaCreationSettingInterface() = default;
    // The compression id and video format of setting `which`; false when
    // there is no such setting (both left untouched).
    virtual bool GetResolution(int32_t which, uint32_t* compressionId,
                               videoFormat_t* videoFormat) = 0;
    // The volume group of kind `kind` that media are made on (null: none);
    // a movie export's audio writer is handed the render kind's.
    virtual void* GetVolumeGroup(int32_t kind) { return nullptr; }
};

namespace QELCallbackGlobals {
// Set and cleared by the host on its thread.
extern Qel_MediaCreationSettingInterface* gMediaCreationSettingInterfaceP;
}  // namespace QELCallbackGlobals
