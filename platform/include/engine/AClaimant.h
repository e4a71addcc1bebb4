#pragma once

// Claims of the engine's shared resources: an export claims the video
// resource for the time of its play.

#include <cstdint>

#include "engine/AObject.h"

using ClaimPriority = int32_t;

class AClaim {
public:
    bool IsHeld() const { return m_held; }

private:
    friend class AClaimant;
    bool m_held = false;
};

class VDM3_GlobalMisc {
public:
    AClaim* GetVideoClaim() { return &m_videoClaim; }

private:
    AClaim m_videoClaim;
};
VDM3_GlobalMisc* Get_VDM3_GlobalMisc();

class AClaimant : public AObject {
public:
    AClaimant(ClaimPriority priority, bool flag) : m_priority(priority) {}

    // False when the resource is held by someone else (or not available).
    bool ClaimObject(AClaim* claim);
    // Gives back what was claimed.
    void Release();

private:
    ~AClaimant() override { Release(); }

    ClaimPriority m_priority;
    AClaim* mp_claim = nullptr;
};
