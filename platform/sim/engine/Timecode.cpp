/*
 * Converts between hour:minute:second:frame labels and a plain frame count. A timecode_t holds the
 * count, its rate and a drop-frame flag, so labels exist only at the edges: TCConstruct folds them
 * into a count, and TCGetFields unfolds them for printing and rate conversion. The drop-frame
 * arithmetic in those two must stay exact inverses.
 */
#include "engine/Timecode.h"

#include <cstdio>

timecode_t TCGetDefault(int32_t) { return TCConstruct(0, 0, 0, 0, 30, false); }

timecode_t TCConstruct(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames,
                       uint32_t fps, bool dropFrame) {
    timecode_t tc;
    tc.fps = fps;
    tc.flags = dropFrame ? kTimecodeDropFrame : 0;
    const int32_t rate = static_cast<int32_t>(fps);
    int32_t total = ((hours * 60 + minutes) * 60 + seconds) * rate + frames;
    if (dropFrame && rate > 0) {
        // Drop-frame labels skip the first two (four at 60) numbers of every
        // minute that is not a multiple of ten.
        const int32_t drop = rate / 15;
        const int32_t allMinutes = hours * 60 + minutes;
        // Label 00:01:00;02 at 30 gives 1802 - 2 * (1 - 0) = 1800, the frame right after
        // 00:00:59;29.
        total -= drop * (allMinutes - allMinutes / 10);
    }
    tc.frames = total;
    return tc;
}

timecodeDesc_t TCCreateDesc(uint32_t fps, bool dropFrame) {
    // Zero needs its own test because 0 % 30 is also 0.
    return timecodeDesc_t{fps, dropFrame && fps != 0 && fps % 30 == 0};
}

bool TCFPSCanBeDF(ExactEditRate_t rate) {
    const Rational exact = TrueRationalFromExactEditRate(rate);
    // Accepts 30000/1001 and 60000/1001 but not 24000/1001.
    return exact.den == 1001 && exact.num % 30000 == 0;
}

timecode_t TCConstruct(int32_t frames, int32_t sign, int32_t, int32_t, int32_t,
                       const timecodeDesc_t& desc) {
    timecode_t tc;
    tc.fps = desc.fps;
    tc.flags = desc.dropFrame ? kTimecodeDropFrame : 0;
    // The input is already a real frame count, so drop-frame only sets the flag and subtracts
    // nothing.
    tc.frames = sign < 0 ? -frames : frames;
    return tc;
}

timecodeFields_t TCGetFields(const timecode_t& tc) {
    timecodeFields_t out;
    // A zero rate reads as 30, which also keeps the divisions below defined.
    const int32_t rate = tc.fps == 0 ? 30 : static_cast<int32_t>(tc.fps);
    out.fps = static_cast<uint32_t>(rate);
    out.dropFrame = (tc.flags & kTimecodeDropFrame) != 0 && rate % 30 == 0;
    int64_t frames = tc.frames;
    if (out.dropFrame) {
        const int64_t dropPerMinute = rate / 15;
        const int64_t perTenMinutes = int64_t(rate) * 600 - dropPerMinute * 9;
        const int64_t perMinute = int64_t(rate) * 60 - dropPerMinute;
        const int64_t tens = frames / perTenMinutes;
        const int64_t rest = frames % perTenMinutes;
        frames += dropPerMinute * 9 * tens;
        // The first minute of each ten drops nothing and is longer by dropPerMinute, hence the
        // shift. At 30, frame 1799 adds nothing, while 1800 adds 2 * (1798 / 1798) = 2 and reads
        // 00:01:00;02.
        if (rest > dropPerMinute) frames += dropPerMinute * ((rest - dropPerMinute) / perMinute);
    }
    const int64_t totalSeconds = frames / rate;
    out.frames = static_cast<int32_t>(frames % rate);
    out.seconds = static_cast<int32_t>(totalSeconds % 60);
    out.minutes = static_cast<int32_t>((totalSeconds / 60) % 60);
    // Hours wrap at 24, so a full day reads as 00.
    out.hours = static_cast<int32_t>((totalSeconds / 3600) % 24);
    return out;
}

timecode_t TCConvertFPS(const timecode_t& tc, uint32_t fps) {
    const timecodeFields_t f = TCGetFields(tc);
    if (fps == 0 || fps == f.fps) return tc;
    // Keeps the label's time and scales only the frame part, rounding down: frame 12 at 24 becomes
    // 15 at 30.
    const int32_t frames = static_cast<int32_t>(int64_t(f.frames) * fps / f.fps);
    return TCConstruct(f.hours, f.minutes, f.seconds, frames, fps, f.dropFrame && fps % 30 == 0);
}

bool TCToStr(const timecode_t& tc, char* buffer, int32_t size, int32_t) {
    if (buffer == nullptr || size <= 0) return false;
    const timecodeFields_t f = TCGetFields(tc);
    const int n = std::snprintf(buffer, static_cast<size_t>(size), "%02d:%02d:%02d%c%02d", f.hours,
                                f.minutes, f.seconds, f.dropFrame ? ';' : ':', f.frames);
    // The usual text has 11 characters, so 12 bytes are needed; a cut-off label is replaced by an
    // empty string.
    if (n < 0 || n >= size) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}
