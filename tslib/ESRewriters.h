#pragma once

// Stream-level rewriters of MPEG-2 video access units, in place on the
// caller's buffers and records (every header byte changed in a buffer is
// changed in its VideoAUInfo too): the pulldown flagger that shows 23.976 or
// 25 frame-per-second 720p material at 59.94 or 50 frames per second with
// repeat flags, the GOP time-code stamper, and the rate rewriter that
// recognises pulled-down material and patches it back to its true rate.

#include <cstdint>

#include "win/WinTypes.h"

#include "tslib/HDVAuxRead.h"
#include "tslib/Mpeg2Video.h"

namespace NS_ParseTS3 {

// One picture of a GOP: its record and its access unit.
struct PictureRecord {
    VideoAUInfo Info;
    uint8_t* Data;
    uint32_t Length;
};

class C_PulldownFlagger {
public:
    static constexpr uint32_t kMode24p = 0x1;  // repeat pattern 2 2 3 3 3 2
    static constexpr uint32_t kMode25p = 0x2;  // every picture two frames

    // E_INVALIDARG for 3 in the low two bits; the picture counter restarts.
    HRESULT SetMode(uint32_t mode);
    // S_FALSE with no mode; E_FAIL for an I picture without a sequence header
    // in front or a picture without a coding extension.
    HRESULT Process(uint8_t* data, uint32_t n, VideoAUInfo* info);

private:
    uint64_t m_counter = 0;
    uint32_t m_mode = 0;
};

class GOPTimeCodeStamper {
public:
    void Enable(bool on) { m_enabled = on; }
    void SetRateKey(uint32_t key) { m_rateKey = key; }
    // E_UNEXPECTED when started; S_FALSE when not enabled.
    HRESULT Start();
    void Stop() { m_started = false; }
    // The time code of the frames counted so far goes into the unit's GOP
    // header (0), then the count grows by frames. S_FALSE when not started,
    // for no frames, or when the unit has no GOP header to write.
    HRESULT Stamp(uint32_t frames, PictureRecord* record);

    bool IsNotEnabled() const { return !m_enabled; }
    bool IsNotStarted() const { return !m_started; }
    bool IsDropFrame() const;

private:
    bool m_enabled = false;
    uint32_t m_rateKey = 2;
    bool m_started = false;
    uint32_t m_counter = 0;
    uint8_t m_mode = 0;
};

// RateRewriter option bits, in the order they are tried.
namespace RateRewrite {
inline constexpr uint32_t Table50p = 0x01;       // 50p shown as 25p -> 25
inline constexpr uint32_t From5994p = 0x02;      // 59.94p with 3:2 repeats -> 23.976
inline constexpr uint32_t Table5994p = 0x04;     // 59.94p shown as 29.97p -> 29.97
inline constexpr uint32_t From2997i = 0x08;      // 29.97i of progressive 3:2 frames -> 23.976p
inline constexpr uint32_t Progressive = 0x10;    // progressive frames -> progressive_sequence
inline constexpr uint32_t CameraPattern = 0x20;  // the caller's camera packs say 30P or 25P
inline constexpr uint32_t All = 0x3F;
}  // namespace RateRewrite

// Describes the camera packs of a GOP for the CameraPattern rewrite; 0 when
// the set is filled.
using RateRewriteCallback = HRESULT (*)(uint32_t count, PictureRecord* records,
                                        CameraPackSet* packs, void* context);

class RateRewriter {
public:
    // E_POINTER for a null mask; E_INVALIDARG for bits beyond RateRewrite::All.
    HRESULT SetOptions(const uint32_t* mask, RateRewriteCallback callback, void* context);
    // One GOP's pictures: S_FALSE when no rewrite applies, else the first that
    // applies (applied: its option bit). The first record's sequence info
    // follows its buffer only with updateSequence.
    HRESULT Process(uint32_t count, PictureRecord* records, uint32_t* applied, bool updateSequence);

private:
    uint32_t m_mask = 0;
    RateRewriteCallback m_callback = nullptr;
    void* m_context = nullptr;
};

}  // namespace NS_ParseTS3
