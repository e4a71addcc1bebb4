#pragma once

// The media-access framework's lists of AAF files, as the writeback hands them
// to a writer plug-in (AddAAFClips, AddAAFSequences, ...), and the AAF file
// object they hold. Only what the lists need is declared here.

#include <cstdint>

#include "ixa/IXAAAFObjects.h"
#include "nux/INUXUnknown.h"

// An AAF file of the engine's AAF toolkit.
class IAAFFile : public INUXUnknown {
public:
    virtual int32_t GetDictionary(IAAFDictionary** out) = 0;
    virtual int32_t GetHeader(IAAFHeader** out) = 0;
    // Ends the use of the file; the list calls it before it lets the file go.
    virtual int32_t Close() = 0;

protected:
    ~IAAFFile() = default;
};

namespace IXA {

// The operations of both lists; Interface tells the two apart.
template <class Interface>
class AAFFileList : public INUXUnknown {
public:
    virtual uint32_t GetCount() = 0;
    // Stores item index with a reference added; NUX_E_INDEX_OUT_OF_RANGE at or
    // above GetCount().
    virtual int32_t GetItem(uint32_t index, IAAFFile** item) = 0;

    // The name media-access code fetches an item by.
    int32_t GetMetadata(uint32_t index, IAAFFile** item) { return GetItem(index, item); }

protected:
    ~AAFFileList() = default;
};

// The master clips of a writeback, as AAF files.
class IAAFClips : public AAFFileList<IAAFClips> {
protected:
    ~IAAFClips() = default;
};

// The sequences of a volume writeback, as AAF files.
class IAAFSequences : public AAFFileList<IAAFSequences> {
protected:
    ~IAAFSequences() = default;
};

}  // namespace IXA
