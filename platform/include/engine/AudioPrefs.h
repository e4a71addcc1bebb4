#pragma once

// Audio preferences that a play's attribute list carries: the equaliser
// ("_AUDIO_EQ_PREFS"), the sample-rate converter ("_AUDIO_SRATE_CVTR_PREFS")
// and the mix ("_AUDIO_MIX_PREFS").

#include <cstdint>

#include "engine/AObject.h"

// The engine's default equaliser settings: one object for the process, never
// disposed of (lists hold it without owning it).
class AAudioEQPrefs : public AObject {
public:
    static AAudioEQPrefs* GetDefault();
    void Dispose() override {}

private:
    AAudioEQPrefs() = default;
};

class ASampleRateCvtrPrefs : public AObject {
public:
    // quality 0 (fastest) to 7 (best).
    static ASampleRateCvtrPrefs* New(int32_t quality) { return new ASampleRateCvtrPrefs(quality); }
    int32_t GetQuality() const { return m_quality; }

private:
    explicit ASampleRateCvtrPrefs(int32_t quality) : m_quality(quality) {}
    int32_t m_quality;
};

class AAudioMixPrefs : public AObject {
public:
    // New preferences, a copy of source when it is mix preferences (else the defaults).
    static AAudioMixPrefs* New(const AObject* source);
    bool IsDirectOut() const { return m_directOut; }
    void SetDirectOut(bool on) { m_directOut = on; }

private:
    AAudioMixPrefs() = default;
    bool m_directOut = false;
};
