#pragma once

// A mob: a sequence (composition mob), a master mob (a clip of a bin) or a
// file mob (the media itself, with its descriptor). Source clips of one mob
// point into the tracks of another, down to a file mob.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "engine/AMediaDesc.h"
#include "engine/ATrackGroup.h"

using MobID_t = std::array<uint8_t, 32>;
// A mob id as the media-access framework names it.
using _aafZQMobID_t = MobID_t;

// Well-known mobs: the engine's own media (black, silence) that no file holds.
// Their ids share a label of their own and differ in their last byte.
extern const MobID_t kWellKnownMobIDBlack;
extern const MobID_t kWellKnownMobIDSilence;
bool IsWellKnownMobID(const MobID_t& mobID);

class AComposition : public ATrackGroup {
public:
    enum MobKind : int32_t { kCompositionMob = 1, kMasterMob = 2, kFileMob = 3 };

    static AComposition* New(MobKind kind, ExactEditRate_t rate);
    // A mob with the given id (a well-known one: kWellKnownMobIDBlack, ...).
    static AComposition* New(MobKind kind, ExactEditRate_t rate, const MobID_t& mobID);

    MobKind GetMobKind() const { return m_kind; }
    bool IsSequence() const { return m_kind == kCompositionMob; }
    const MobID_t& GetMobID() const { return m_mobID; }  // unique per mob
    int32_t GetAppCode() const { return m_appCode; }
    void SetAppCode(int32_t code) { m_appCode = code; }

    // Seconds since 1970-01-01 UTC.
    int64_t GetCreationTime() const { return m_creationTime; }
    int64_t GetModificationTime() const { return m_modificationTime; }
    void SetTimes(int64_t created, int64_t modified);

    // File mobs: the descriptor of the media; the mob owns it.
    AMediaDesc* GetMediaDesc() const { return mp_mediaDesc; }
    void SetMediaDesc(AMediaDesc* desc);

private:
    AComposition(MobKind kind, ExactEditRate_t rate, const MobID_t* mobID);
    ~AComposition() override;

    MobKind m_kind;
    MobID_t m_mobID{};
    int32_t m_appCode = 0;
    int64_t m_creationTime = 0;
    int64_t m_modificationTime = 0;
    AMediaDesc* mp_mediaDesc = nullptr;
};
