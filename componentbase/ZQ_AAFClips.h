#pragma once

// ZQ_AAFClips: a list of AAF files handed to a media-access writer plug-in,
// as its master clips (IXA::IAAFClips) or its sequences (IXA::IAAFSequences).
// The list holds a reference to each file and closes every file when it goes.

#include <vector>

#include "ixa/IXAAAFClips.h"
#include "nux/NUXPtr.h"

#include "componentbase/CNUXUnknown.h"

class ZQ_AAFClips : public IXA::IAAFClips, public IXA::IAAFSequences, public CNUXUnknown {
public:
    ZQ_AAFClips() noexcept = default;
    ~ZQ_AAFClips() override;

    // A new, empty list with one reference.
    static NUXPtr<ZQ_AAFClips> New();

    CNUX_FORWARD_UNKNOWN

    uint32_t GetCount() override;
    // A null item gives NUX_E_POINTER.
    int32_t GetItem(uint32_t index, IAAFFile** item) override;

    // Appends file with a reference of the list's own; NUX_E_OUTOFMEMORY, the
    // list unchanged, when there is no memory for it.
    int32_t AddItem(IAAFFile* file);

private:
    std::vector<NUXPtr<IAAFFile>> m_items;
};
