#pragma once

// The engine's media-access manager and the engine functions that a writeback
// calls around a media writer.

#include <cstdint>

#include <unicode/unistr.h>

#include "ixa/IXAFlattening.h"
#include "ixa/IXAMediaWriter.h"
#include "nux/NUXPtr.h"

class AComposition;
class AFileLocator;
class AMobContainer;

class IXA_Manager {
public:
    static IXA_Manager& Instance();

    // A new container writer of the writer plug-in writerUID, or null when the
    // plug-in is not installed or cannot make one.
    NUXPtr<IXA::IMediaContainerWriter> CreateMediaContainerWriter(const _nuxUID& writerUID);
    // The writer of the writeback volume that the bin's mob container belongs
    // to, or null when it has none.
    NUXPtr<IXA::IMediaVolumeWriter> GetMediaVolumeWriter(AMobContainer* container);

    // The bin's volume parameters go to the volume writer before a write, and
    // back into the bin after it.
    void PushVolumeParamsFromBinToVolume(AMobContainer* container, IXA::IMediaVolumeWriter* writer);
    void PopVolumeParamsFromVolumeToBin(AMobContainer* container);
    void SyncVolumeBinWithTargetVolume(AMobContainer* container);

    // Whether the clip is already in that writeback volume.
    bool GetIsMobCommittedInSpecificWritebackVolume(AComposition* composition,
                                                    const _nuxUID& volumeId);

    // Debugging: when true, each master AAF file of a writeback is saved.
    bool m_enableAAFdump = false;

private:
    IXA_Manager() = default;
};

// IXAFileWritebackSession: SetupEfficientWriteSize and SaveAAFDump
// (ixa/IXAFlattening.h).

// Whether the container writer can replace a range of an existing file.
bool MediaContainerWriterWriterSupportsInplaceEdit(IXA::IMediaWriter* writer);

namespace IXAFI {
// Drops the engine's clip handler of the file, so a rewritten file is read anew.
void RemoveCHFromCache(AFileLocator* locator);
}  // namespace IXAFI

// The engine's preferences of its media-access sample providers.
class IXASampleProviderPrefs {
public:
    static IXASampleProviderPrefs& GetGlobalPrefs();

    int32_t GetIntegerPref() const { return m_integerPref; }
    void SetIntegerPref(int32_t value) { m_integerPref = value; }
    float GetFloatPref() const { return m_floatPref; }
    void SetFloatPref(float value) { m_floatPref = value; }

private:
    IXASampleProviderPrefs() = default;
    int32_t m_integerPref = 0;
    float m_floatPref = 0.0f;
};
