/*
 * Changes rate, pulldown and time code of coded MPEG-2 pictures by patching header fields in
 * place, without recoding them. C_PulldownFlagger marks single pictures for repeated display,
 * GOPTimeCodeStamper numbers groups by a running frame count, and RateRewriter goes the other way
 * and turns a group whose pictures are repeated, or are progressive but not declared so, into a
 * plain progressive one. PatchPicture is the shared step of the flagger and the rewriter: it edits
 * the bytes first and then brings the parsed record into line.
 */
#include "tslib/ESRewriters.h"

#include "tslib/HDVAux.h"
#include "tslib/PictureEdit.h"
#include "tslib/StartCode.h"

namespace NS_ParseTS3 {

namespace {

// Display frames per picture at 59.94 Hz: 15 frames for 6 pictures, 2.5 on average, which carries
// 23.976 Hz. In a progressive sequence a repeated picture shows for 2 frames with top_field_first
// clear and for 3 with it set, so the flagger only has to look for the 3s.
constexpr uint8_t kPulldown24[6] = {2, 2, 3, 3, 3, 2};

// kFlagKeep leaves the record alone, just as it leaves the bit in the stream.
void FollowFlag(MPEG2PictureInfo& pic, uint8_t flag, void (*set)(MPEG2PictureInfo&, uint32_t)) {
    if (flag == kFlagClear || flag == kFlagSet) set(pic, flag);
}

// The picture coding extension behind the picture header of the unit gets
// the flags (top_field_first, repeat_first_field, progressive_frame,
// frame_pred_frame_dct), and the record follows.
HRESULT PatchPicture(uint8_t* data, uint32_t n, VideoAUInfo& info, const uint8_t flags[4]) {
    uint32_t offset = 0;
    if (!data || !info.GetPictureOffset(&offset) || offset >= n) return E_FAIL;
    uint32_t left = 0;
    uint8_t* extension = FindPictureCodingExtension(data + offset, n - offset, &left);
    if (!extension) return E_FAIL;
    const HRESULT hr = PatchPictureCodingExtension(extension, left, flags);
    if (hr != S_OK) return E_FAIL;
    // The record follows only after the bytes were patched, so a failure leaves it describing the
    // old stream. The fourth flag, frame_pred_frame_dct, is not carried over into the record.
    FollowFlag(info.Picture, flags[0], SetTopFieldFirst);
    FollowFlag(info.Picture, flags[1], SetRepeatFirstField);
    FollowFlag(info.Picture, flags[2], SetProgressiveFrame);
    return S_OK;
}

HRESULT PatchPicture(PictureRecord& r, const uint8_t flags[4]) {
    return PatchPicture(r.Data, r.Length, r.Info, flags);
}

bool StartsWithSequence(const PictureRecord& r) {
    return r.Data && r.Info.FirstHeader == kFirstHeaderSequence;
}

// Key 2 asks for drop-frame counting, which is heeded only at 29.97 and 59.94 Hz. Exact 30 and 60
// Hz count without drops, and every other period counts as 25.
uint32_t TimeCodeModeOf(uint64_t period, uint32_t key) {
    const bool drop = key == 2;
    switch (period) {
        case 900900:
        case 450450:
            return drop ? TimeCodeMode::Fps29_97Drop : TimeCodeMode::Fps30;
        case 900000:
        case 450000:
            return TimeCodeMode::Fps30;
        default:
            return TimeCodeMode::Fps25;
    }
}

}  // namespace

// ---- C_PulldownFlagger ----

HRESULT C_PulldownFlagger::SetMode(uint32_t mode) {
    // The two low bits are alternatives, so both together are refused. With neither set, Process
    // answers S_FALSE and leaves the pictures alone.
    if ((mode & 3) == 3) return E_INVALIDARG;
    m_mode = mode;
    m_counter = 0;
    return S_OK;
}

HRESULT C_PulldownFlagger::Process(uint8_t* data, uint32_t n, VideoAUInfo* info) {
    if (!(m_mode & 3)) return S_FALSE;
    if (!data || !info) return E_POINTER;
    const bool mode24 = (m_mode & kMode24p) != 0;
    if (info->GetPictureType() == 'I') {
        if (info->FirstHeader != kFirstHeaderSequence) return E_FAIL;
        const uint8_t code = mode24 ? 7 : 6;
        if (SetFrameRateCode(data, n, code) != S_OK) return E_FAIL;
        info->Sequence.FrameRateCode = code;
    }
    uint8_t flags[4] = {kFlagClear, kFlagSet, kFlagKeep, kFlagKeep};
    // The sequence is 0-based and repeats after six pictures: pictures 2, 3 and 4 get
    // top_field_first, picture 8 again.
    if (mode24 && kPulldown24[m_counter % 6] == 3) flags[0] = kFlagSet;
    const HRESULT hr = PatchPicture(data, n, *info, flags);
    if (hr != S_OK) return hr;
    // Counted after the patch succeeded, so a picture that failed does not move the pattern on.
    if (mode24) ++m_counter;
    return S_OK;
}

// ---- GOPTimeCodeStamper ----

HRESULT GOPTimeCodeStamper::Start() {
    if (m_started) return E_UNEXPECTED;
    // A disabled stamper is not marked as started, so Stamp goes on answering S_FALSE without
    // touching the record.
    if (!m_enabled) return S_FALSE;
    m_counter = 0;
    m_mode = 0;
    m_started = true;
    return S_OK;
}

bool GOPTimeCodeStamper::IsDropFrame() const { return m_mode == TimeCodeMode::Fps29_97Drop; }

HRESULT GOPTimeCodeStamper::Stamp(uint32_t frames, PictureRecord* r) {
    if (!m_started || frames == 0) return S_FALSE;
    if (!r) return E_POINTER;
    // Mode 0 means not chosen yet. The first record stamped has to carry a sequence header, since
    // the counting mode comes from its frame period; later records need none.
    if (m_mode == 0) {
        if (!(r->Info.HeaderMask & VideoAUHeader::Sequence)) return E_FAIL;
        if (m_rateKey != 1 && m_rateKey != 2) return E_FAIL;
        m_mode = uint8_t(TimeCodeModeOf(GetFramePeriod27MHz(r->Info.Sequence), m_rateKey));
    }
    uint32_t h = 0, m = 0, s = 0, f = 0;
    FramesToTimeCode(m_counter, m_mode, &h, &m, &s, &f);
    HRESULT hr = S_FALSE;
    uint32_t gop = 0;
    if ((r->Info.HeaderMask & VideoAUHeader::GOP) && r->Info.GetGOPOffset(&gop) &&
        gop < r->Length && r->Data) {
        const uint32_t drop = IsDropFrame() ? 1 : 0;
        if (WriteGOPTimeCode(r->Data + gop, r->Length - gop, h, m, s, f, drop) == S_OK) {
            r->Info.GOP.Hours = uint8_t(h);
            r->Info.GOP.Minutes = uint8_t(m);
            r->Info.GOP.Seconds = uint8_t(s);
            r->Info.GOP.Pictures = uint8_t(f);
            r->Info.GOP.DropFrame = uint8_t(drop);
            hr = S_OK;
        }
    }
    // Advances even if the record had no GOP header to write to, so the next one still gets its
    // true position. The stamp shows the count before the addition: at 25 Hz, three calls with 12
    // frames each stamp frames 0, 12 and 24.
    m_counter += frames;
    return hr;
}

// ---- RateRewriter ----

HRESULT RateRewriter::SetOptions(const uint32_t* mask, RateRewriteCallback callback,
                                 void* context) {
    if (!mask) return E_POINTER;
    if (*mask > RateRewrite::All) return E_INVALIDARG;
    m_mask = *mask;
    m_callback = callback;
    m_context = context;
    return S_OK;
}

namespace {

struct Gop {
    uint32_t count;
    PictureRecord* records;
    bool updateSequence;

    // The first record's sequence stands for the whole group, and durations are measured against
    // it as well.
    const MPEG2SequenceInfo& Sequence() const { return records[0].Info.Sequence; }
    uint64_t Period() const { return GetFramePeriod27MHz(Sequence()); }
    uint64_t Duration(uint32_t i) const {
        return PictureDuration27MHz(Sequence(), records[i].Info.Picture);
    }
    bool Progressive() const {
        return Sequence().HasSequenceExtension && Sequence().ProgressiveSequence;
    }
    template <typename Test>
    bool Every(Test&& test) const {
        for (uint32_t i = 0; i < count; ++i)
            if (!test(records[i].Info.Picture, Duration(i))) return false;
        return true;
    }
    // Every picture 1 or 1.5 frame periods of 29.97 Hz (or 2 or 3 of 59.94
    // Hz), adding up to 3:2 pulldown of 23.976 Hz pictures.
    bool IsThreeTwo() const {
        // The sum comes out right only if exactly half of the pictures are long, as 900900 +
        // 1351350 = 2 x 1126125. An odd count therefore never passes; the order of long and short
        // pictures is not looked at.
        uint64_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t d = Duration(i);
            if (d != 900900 && d != 1351350) return false;
            sum += d;
        }
        return sum == uint64_t(count) * 1126125;
    }

    HRESULT FrameRateCode(uint8_t code) {
        if (!StartsWithSequence(records[0])) return E_FAIL;
        if (SetFrameRateCode(records[0].Data, records[0].Length, code) != S_OK) return E_FAIL;
        // Without updateSequence the bytes change but the record keeps the old sequence values.
        // The picture flags in the records follow either way.
        if (updateSequence) records[0].Info.Sequence.FrameRateCode = code;
        return S_OK;
    }
    HRESULT ProgressiveSequence() {
        if (!StartsWithSequence(records[0])) return E_FAIL;
        if (SetProgressiveSequence(records[0].Data, records[0].Length, true) != S_OK) return E_FAIL;
        if (updateSequence) records[0].Info.Sequence.ProgressiveSequence = 1;
        return S_OK;
    }
    HRESULT Pictures(uint8_t tff, uint8_t rff, uint8_t progressiveFrame) {
        const uint8_t flags[4] = {tff, rff, progressiveFrame, kFlagKeep};
        for (uint32_t i = 0; i < count; ++i) {
            const HRESULT hr = PatchPicture(records[i], flags);
            if (hr != S_OK) return hr;
        }
        return S_OK;
    }
};

bool HasExtension(const MPEG2PictureInfo& p) { return (p.Flags & kPictureHasCodingExtension) != 0; }
bool IsFramePicture(const MPEG2PictureInfo& p) {
    return (p.Flags & kPictureStructureMask) == kPictureFrame;
}

struct TableRow {
    uint64_t period;
    uint64_t duration;
    uint8_t code;
    uint32_t bit;
};
// Pictures that each last two periods of a 50 or 59.94 Hz sequence become single pictures at 25 Hz
// (code 3) or 29.97 Hz (code 4).
constexpr TableRow kRateTable[] = {
    {540000, 1080000, 3, RateRewrite::Table50p},
    {450450, 900900, 4, RateRewrite::Table5994p},
};

}  // namespace

// Tries the conversions enabled in the mask from top to bottom and applies the first whose test
// the whole group passes, so at most one is made per call. S_FALSE means that none fitted; applied
// is written only on success.
HRESULT RateRewriter::Process(uint32_t count, PictureRecord* records, uint32_t* applied,
                              bool updateSequence) {
    if (!records) return E_POINTER;
    if (count == 0) return S_FALSE;
    Gop gop{count, records, updateSequence};
    auto done = [&](HRESULT hr, uint32_t bit) {
        if (hr == S_OK && applied) *applied = bit;
        return hr;
    };
    for (const TableRow& row : kRateTable) {
        if (!(m_mask & row.bit) || gop.Period() != row.period) continue;
        if (!gop.Every([&](const MPEG2PictureInfo&, uint64_t d) { return d == row.duration; })) {
            continue;
        }
        HRESULT hr = gop.FrameRateCode(row.code);
        // The repeat flags have to go along with the new rate code. Left in, they would still
        // double each picture, now at the halved rate.
        if (hr == S_OK) hr = gop.Pictures(kFlagClear, kFlagClear, kFlagKeep);
        return done(hr, row.bit);
    }
    // At 59.94 Hz the two durations allowed are 2 and 3 frames. Code 1 is 23.976 Hz, at which each
    // picture is shown once.
    if ((m_mask & RateRewrite::From5994p) && gop.Period() == 450450 && gop.IsThreeTwo()) {
        HRESULT hr = gop.FrameRateCode(1);
        if (hr == S_OK) hr = gop.Pictures(kFlagClear, kFlagClear, kFlagKeep);
        return done(hr, RateRewrite::From5994p);
    }
    if ((m_mask & RateRewrite::From2997i) && gop.Period() == 900900 && !gop.Progressive() &&
        gop.Every([](const MPEG2PictureInfo& p, uint64_t) {
            return HasExtension(p) && (p.Flags & kPictureProgressiveFrame);
        }) &&
        gop.IsThreeTwo()) {
        HRESULT hr = gop.FrameRateCode(1);
        if (hr == S_OK) hr = gop.ProgressiveSequence();
        if (hr == S_OK) hr = gop.Pictures(kFlagSet, kFlagClear, kFlagKeep);
        return done(hr, RateRewrite::From2997i);
    }
    if ((m_mask & RateRewrite::Progressive) &&
        (gop.Period() == 900900 || gop.Period() == 1080000) && !gop.Progressive() &&
        gop.Every([&](const MPEG2PictureInfo& p, uint64_t d) {
            return HasExtension(p) && IsFramePicture(p) && (p.Flags & kPictureProgressiveFrame) &&
                   d == gop.Period();
        })) {
        // Every picture already lasts exactly one period, so neither rate nor flags need a change,
        // only the sequence's declaration.
        return done(gop.ProgressiveSequence(), RateRewrite::Progressive);
    }
    if ((m_mask & RateRewrite::CameraPattern) && m_callback) {
        CameraPackSet packs{};
        uint8_t rate = 0;
        // The packs are read only after the callback answered S_OK. The period they imply also has
        // to match the stream's, so that camera data for another rate does not trigger the change.
        if (m_callback(count, records, &packs, m_context) == S_OK &&
            GetImagingFrameRate(packs, &rate) && (rate == 0xFB || rate == 0xFD) &&
            ImagingFramePeriod(rate) == gop.Period() &&
            gop.Every([](const MPEG2PictureInfo& p, uint64_t) {
                return HasExtension(p) && IsFramePicture(p) &&
                       !(p.Flags & kPictureRepeatFirstField);
            })) {
            // Unlike the branches above, this one does not demand progressive_frame but sets it,
            // on the strength of the camera data.
            HRESULT hr = gop.Pictures(kFlagClear, kFlagClear, kFlagSet);
            if (hr == S_OK) hr = gop.ProgressiveSequence();
            return done(hr, RateRewrite::CameraPattern);
        }
    }
    return S_FALSE;
}

}  // namespace NS_ParseTS3
