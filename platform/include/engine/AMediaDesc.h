#pragma once

// A media descriptor: what a file mob's media is. It is the root of the
// engine's descriptor hierarchy (engine/DIDDescriptor.h), one object per file
// mob:
//
//   AMediaDesc
//     DFileDescriptor                 media held in a file
//       DIDDescriptor (VideoMediaDesc)  pictures, with their vitals
//         DCDCIDescriptor, DRGBADescriptor
//       DSoundDescriptor (AudioMediaDesc)  sound, with its vitals
//         PCMAudioDescriptor, WAVEDescriptor, AIFCDescriptor
//       DDataDescriptor                ANC data
//
// Callers tell the kinds apart with dynamic_cast, or by GetKind (the track
// kind of the media).

#include <cstdint>
#include <string>

#include "engine/AObject.h"
#include "engine/ExactEditRate.h"

class ALocator;

// Physical mob types: how a file mob's media is held.
constexpr int32_t kPhysicalMobFile = 1;  // in a file on a volume
constexpr int32_t kPhysicalMobTape = 2;  // on tape: no file holds it

class AMediaDesc : public AObject {
public:
    // A descriptor of the kind's usual class: kTrackKindVideo a CDCI picture
    // descriptor, kTrackKindAudio a PCM sound descriptor, kTrackKindData a
    // data descriptor, any other kind a plain file descriptor of that kind.
    static AMediaDesc* New(int16_t kind, ExactEditRate_t rate, int32_t length);

    // The track kind of the media (kTrackKindVideo, kTrackKindAudio, kTrackKindData).
    int16_t GetKind() const { return m_kind; }
    ExactEditRate_t GetExactEditRate() const { return m_rate; }
    int32_t GetLength() const { return m_length; }

    const std::string& GetFileName() const { return m_fileName; }  // UTF-8
    void SetFileName(std::string name) { m_fileName = std::move(name); }

    // Where the media lies: a file locator (core/FileLocator.h) or a media-id
    // locator (engine/MSMLocator.h); null when not known. The descriptor owns it.
    ALocator* GetLocator() const { return mp_locator; }
    void SetLocator(ALocator* locator);
    // kPhysicalMobFile unless set.
    int32_t GetPhysicalMobType() const { return m_physicalMobType; }
    void SetPhysicalMobType(int32_t type) { m_physicalMobType = type; }

protected:
    AMediaDesc(int16_t kind, ExactEditRate_t rate, int32_t length);
    ~AMediaDesc() override;

private:
    int16_t m_kind;
    ExactEditRate_t m_rate;
    int32_t m_length;
    std::string m_fileName;
    ALocator* mp_locator = nullptr;
    int32_t m_physicalMobType = kPhysicalMobFile;
};
