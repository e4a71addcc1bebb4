/*
 * Turns decoded aux records and camera values into readable text. The functions assemble one
 * std::string from their items, and the two Put overloads copy it into a narrow or wide buffer, so
 * both forms of a record share the same wording. Values that are missing or out of range become
 * words such as "invalid" or "No info" and still return S_OK; E_INVALIDARG comes from an unusable
 * buffer. Nothing is kept between calls, and the lookup tables are constant.
 */
#include "tslib/HDVAuxText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "tslib/TSText.h"
#include "tslib/TSUtil.h"

namespace NS_ParseTS3 {

namespace {

constexpr const char* kCrLf = "\r\n";

// Declared apart from its body to carry the format attribute, which lets the compiler check the
// arguments against the format string.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...) {
    // One item has room for 255 characters; vsnprintf cuts a longer one and still terminates it.
    // Separators are added outside this call where their length is up to the caller.
    char item[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(item, sizeof item, format, args);
    va_end(args);
    return item;
}

// An item formatted into a field of `chars` characters, as the record texts
// give each of their parts.
std::string Field(const std::string& text, size_t chars) {
    // Mirrors a char array with a terminator: a field of 80 holds at most 79 characters, so a text
    // of exactly 80 loses its last one.
    return text.size() < chars ? text : text.substr(0, chars - 1);
}

HRESULT Put(const std::string& text, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return E_INVALIDARG;
    // The finished text is passed as an argument, not as the format, so a percent sign in the
    // caller's separator is printed as it stands.
    FormatA(buffer, size, "%s", text.c_str());
    return S_OK;
}

HRESULT Put(const std::string& text, char16_t* buffer, uint32_t size) {
    if (!buffer || size == 0) return E_INVALIDARG;
    FormatW(buffer, size, "%s", text.c_str());
    return S_OK;
}

// Each part is judged on its own, so a time with unknown seconds still shows its hours and
// minutes.
std::string TwoDigitsOrUnknown(uint8_t v) { return v == kAuxNone ? "??" : Text("%02u", v); }
const char* YesNo(uint8_t v) { return v == 1 ? "YES" : "NO"; }

// frames, seconds, minutes, hours bytes of a DV-style time pack.
std::string PackTime(const uint8_t t[4]) {
    // The pack stores frames first, so the bytes are read backwards to print hours first. The
    // masks strip the flag bits above the digits, such as 0x40 in the frames byte, which
    // DVPKRecordText reads separately.
    return TwoDigitsOrUnknown(AuxBcdOrNone(t[3], 0x3F)) + ":" +
           TwoDigitsOrUnknown(AuxBcdOrNone(t[2], 0x7F)) + ":" +
           TwoDigitsOrUnknown(AuxBcdOrNone(t[1], 0x7F)) + ":" +
           TwoDigitsOrUnknown(AuxBcdOrNone(t[0], 0x3F));
}

std::string AuxVText(const AuxVRecord& r, const std::string& sep) {
    // An invalid record gives this one word without a separator, whatever separator the caller
    // passed.
    if (!r.Valid) return "INVALID";
    const std::string ttc = HasTTC(r)
                                ? Text("TTC: %02u:%02u:%02u:%02u (DF=%s)", r.TTCHours, r.TTCMinutes,
                                       r.TTCSeconds, r.TTCFrames, YesNo(r.TTCDropFrame))
                                : "TTC invalid";
    const std::string date =
        HasRecDate(r)
            ? Text("REC DATE: d.m.y=%02u.%02u.%04u timezone=%02u weekday=%02u (DS=%s) (TM=%s)",
                   r.RecDateDay, r.RecDateMonth, r.RecDateYear, r.RecDateTimeZone, r.RecDateWeekday,
                   YesNo(r.DS), YesNo(r.TM))
            : "REC DATE invalid";
    const std::string time = HasRecTime(r) ? "REC TIME: " + TwoDigitsOrUnknown(r.RecTimeHours) +
                                                 ":" + TwoDigitsOrUnknown(r.RecTimeMinutes) + ":" +
                                                 TwoDigitsOrUnknown(r.RecTimeSeconds) + ":" +
                                                 TwoDigitsOrUnknown(r.RecTimeFrames)
                                           : "REC TIME invalid";
    // TTC, date and time are cut to 79 characters each before the separator follows, so a long
    // separator is not shortened by Field here.
    return Field(ttc, 80) + sep + Field(date, 80) + sep + Field(time, 80) + sep +
           "DataH=" + AuxVPictureKindName(r) + sep + Text("HeaderSize=%u", r.V9) + sep;
}

std::string AuxAText(const AuxARecord& r, const std::string& sep) {
    if (!r.Valid) return "INVALID";
    return Text("No of AudioMuteFrames: %u", r.MuteFrames) + sep +
           Text("Number of AAU=%u", r.AAUCount) + sep +
           Text("AudioCompensation=%u", r.AudioCompensation) + sep;
}

std::string EmbeddedDate(const EmbeddedPackRecord& r) {
    if (!(r.Mask & EmbeddedPack::RecDate)) return "<invalid>";
    // Printed as month, day, year from bytes 2, 1 and 3. Bytes 1 to 3 of 0x31, 0x12 and 0x09 give
    // "12/31/09". The mask 0x1F keeps the weekday bits at the top of byte 2 out of the month.
    return Text("%02u/%02u/%02u", AuxBcd(r.RecDate[2], 0x1F), AuxBcd(r.RecDate[1], 0x3F),
                AuxBcd(r.RecDate[3], 0xFF));
}

std::string EmbeddedTime(const EmbeddedPackRecord& r) {
    if (!(r.Mask & EmbeddedPack::RecTime)) return "<invalid>";
    return PackTime(r.RecTime);
}

// One shutter code and the x of its nominal 1/x second.
struct ShutterPair {
    uint16_t value;
    uint32_t denominator;
};
// The codes run close to 15600 divided by the denominator, as in 156 for 1/100, but small codes
// are too coarse to invert: here 1 stands for 1/10000, not 1/15600. Hence a table instead of a
// formula.
constexpr ShutterPair kShutterA[] = {{5000, 3}, {2500, 6},  {1250, 12}, {625, 25},  {312, 50},
                                     {262, 60}, {156, 100}, {130, 120}, {102, 150}, {72, 215},
                                     {51, 300}, {36, 425},  {25, 600},  {15, 1000}, {12, 1250},
                                     {8, 1750}, {6, 2500},  {4, 3500},  {2, 6000},  {1, 10000}};
// Some codes occur in both tables with different speeds: 8 is 1/1750 in the first and 1/2000 here.
// The caller's choice of table, or the search order, decides.
constexpr ShutterPair kShutterB[] = {
    {4200, 4},  {2100, 8},  {1050, 15}, {525, 30}, {262, 60},  {210, 75},  {174, 90},  {158, 100},
    {131, 120}, {105, 150}, {87, 180},  {75, 210}, {63, 250},  {52, 300},  {44, 360},  {37, 420},
    {31, 500},  {26, 600},  {22, 720},  {19, 840}, {16, 1000}, {13, 1200}, {11, 1400}, {9, 1700},
    {8, 2000},  {7, 2300},  {6, 2600},  {5, 3000}, {4, 4000},  {2, 8000},  {1, 15000}};

template <size_t N>
bool Look(const ShutterPair (&table)[N], uint16_t value, uint32_t* out) {
    // Exact matches only; on a miss the output is left alone, so a second table can be tried with
    // the same pointer.
    for (const ShutterPair& p : table) {
        if (p.value != value) continue;
        *out = p.denominator;
        return true;
    }
    return false;
}

const char* AEModeName(uint32_t v) {
    static const char* names[] = {"Full automatic",
                                  "Gain priority mode",
                                  "Shutter priority mode",
                                  "Iris priority mode",
                                  "Manual",
                                  "invalid"};
    // The range test guards the array index; 15 is a separate code for missing information, and
    // the rest, 6 to 14 and above 15, is "illegal".
    return v <= 5 ? names[v] : v == 15 ? "No Info" : "illegal";
}
const char* WBModeName(uint32_t v) {
    static const char* names[] = {"Automatic", "Hold", "One-push", "Preset", "invalid"};
    return v <= 4 ? names[v] : v == 7 ? "No Info" : "illegal";
}
const char* WhiteBalanceName(uint32_t v) {
    static const char* names[] = {"Candle",
                                  "Incandescent lamp",
                                  "Fluorescent lamp of low colour temperature",
                                  "Fluorescent lamp of high colour temperature",
                                  "Sunlight",
                                  "Cloudiness",
                                  "Others",
                                  "invalid"};
    // Same scheme as the mode names, with 31 as the code for missing information.
    return v <= 7 ? names[v] : v == 31 ? "No Info" : "illegal";
}
const char* Direction(uint32_t v, bool vertical) {
    if (v == 0) return vertical ? "vertical-scanning-direction" : "horizontal-scanning-direction";
    if (v == 1) {
        return vertical ? "opposite-to-vertical-scanning-direction"
                        : "opposite-to-horizontal-scanning-direction";
    }
    // Code 2 is a defined "invalid", while larger codes are reported as "illegal".
    return v == 2 ? "invalid" : "illegal";
}

}  // namespace

// Returns string literals, so the pointer stays good for the whole run. Validity is tested before
// the kind, and the gaps 6 and 7 and kinds above 9 end up as "Reserved".
const char* AuxVPictureKindName(const AuxVRecord& r) {
    if (!r.Valid) return "INVALID VFP";
    switch (r.PictureKind) {
        case 0:
            return "Stuffing";
        case 1:
            return "I-Frame";
        case 2:
            return "B-Frame";
        case 3:
            return "P-Frame";
        case 4:
            return "Copy-picture";
        case 5:
            return "V-End";
        case 8:
            return "No picture";
        case 9:
            return "No editable";
        default:
            return "Reserved";
    }
}

HRESULT AuxVRecordText(const AuxVRecord& r, char* buffer, uint32_t size, const char* sep) {
    // A null separator means none here, unlike the camera pack texts, which fall back to a line
    // break.
    return Put(AuxVText(r, sep ? sep : ""), buffer, size);
}

HRESULT AuxVRecordText(const AuxVRecord& r, char16_t* buffer, uint32_t size, const char16_t* sep) {
    return Put(AuxVText(r, SeparatorText(sep)), buffer, size);
}

HRESULT AuxARecordText(const AuxARecord& r, char* buffer, uint32_t size, const char* sep) {
    return Put(AuxAText(r, sep ? sep : ""), buffer, size);
}

HRESULT AuxARecordText(const AuxARecord& r, char16_t* buffer, uint32_t size, const char16_t* sep) {
    return Put(AuxAText(r, SeparatorText(sep)), buffer, size);
}

HRESULT CameraPack1Text(const CameraPack1Values& v, char* buffer, uint32_t size, const char* sep) {
    const std::string s = sep ? sep : kCrLf;
    // 61 to 63 are special codes and must be tested before the formula. Otherwise eight steps
    // double the F number: 20 gives 2^2.5 + 0.05 = 5.71, printed as "F=5.7".
    const std::string iris = v.Iris == 61   ? "F<1"
                             : v.Iris == 62 ? "\"close\""
                             : v.Iris == 63 ? "no info"
                                            : Text("F=%3.1f", std::pow(2.0, v.Iris / 8.0) + 0.05);
    // Steps of 3 dB starting below zero: 0 is -3 dB, 1 is 0 dB and 13 is 36 dB. The cast to int
    // keeps the subtraction signed.
    const std::string gain = v.AGC <= 13 ? Text("%i dB", (int(v.AGC) - 1) * 3) : "no info";
    // The low two bits are a power of ten and the five above them the factor: 42 splits into 10
    // and 2 and gives 10 * 100 = 1000 cm. The code 127 is caught first as missing information.
    const uint32_t m = (v.Focus >> 2) & 0x1F, l = v.Focus & 3;
    const std::string focus =
        v.Focus == 127 ? "no info" : Text("%u cm", m * uint32_t(std::pow(10, l)));
    const std::string text = Text("Iris postion: %s (%u)", iris.c_str(), v.Iris) + s +
                             "AE Mode: " + AEModeName(v.AEMode) + s + "AGC: " + gain + s +
                             "WB Mode: " + WBModeName(v.WBMode) + s +
                             "White Balance: " + WhiteBalanceName(v.WhiteBalance) + s +
                             "Focus Mode: " +
                             (v.FocusMode == 0   ? "AutomaticFocus"
                              : v.FocusMode == 1 ? "ManualFocus"
                                                 : "illegal") +
                             s + "Focus: " + focus + s;
    return Put(text, buffer, size);
}

HRESULT CameraPack2Text(const CameraPack2Values& v, char* buffer, uint32_t size, const char* sep) {
    const std::string s = sep ? sep : kCrLf;
    std::string vertical, horizontal, focal, zoom;
    // 0 to 29 are line counts and 30 means more than that. Larger values carry no information, so
    // the direction is left out with them.
    if (v.VerticalPanning < 30) {
        vertical = Text("V-Panning: %u line%s-per-field", v.VerticalPanning,
                        v.VerticalPanning == 1 ? "" : "s") +
                   s + "V-Panning-Direction: " + Direction(v.VerticalDirection, true) + s;
    } else if (v.VerticalPanning == 30) {
        vertical = "V-Panning: >29 lines-per-field" + s +
                   "V-Panning-Direction: " + Direction(v.VerticalDirection, true) + s;
    } else {
        vertical = "V-Panning: No info" + s;
    }
    if (v.HorizontalPanning < 62) {
        horizontal = Text("H-Panning: %u pixel%s-per-field", v.HorizontalPanning,
                          v.HorizontalPanning == 1 ? "" : "s") +
                     s + "H-Panning-Direction: " + Direction(v.HorizontalDirection, false) + s;
    } else if (v.HorizontalPanning == 62) {
        horizontal = "H-Panning: >122 pixels-per-field" + s +
                     "H-Panning-Direction: " + Direction(v.HorizontalDirection, false) + s;
    } else {
        horizontal = "H-Panning: No info" + s;
    }
    // An odd value is multiplied by ten: 36 prints 36 mm, 35 prints 350 mm. 0xFF is odd too and
    // has to be caught first, or it would print 2550 mm.
    focal = v.FocalLength == 0xFF
                ? "Focal length: No info" + s
                : Text("Focal length: %u mm",
                       (v.FocalLength & 1) ? v.FocalLength * 10u : v.FocalLength) +
                      s;
    if (!v.ElectronicZoomOn) {
        zoom = "Electronic Zoom: OFF" + s;
    } else if (v.ZoomFactor < 80) {
        // The factor is in tenths, so 15 prints as 1.5. 80 means beyond the scale and 0xFF
        // unknown; the values between them get the "ON" item without a factor.
        zoom = "Electronic Zoom: ON" + s + Text("E-Zoom-Factor: %01.1f", v.ZoomFactor / 10.0) + s;
    } else if (v.ZoomFactor == 80) {
        zoom = "Electronic Zoom: ON" + s + "E-Zoom-Factor: >8.0" + s;
    } else if (v.ZoomFactor == 0xFF) {
        zoom = "Electronic Zoom: ON" + s + "E-Zoom-Factor: No Info" + s;
    } else {
        zoom = "Electronic Zoom: ON" + s;
    }
    // Here the separators sit inside the fields and count towards their size. The longest
    // horizontal text has 94 characters and two separators, so with CR LF it comes to 98 and fits
    // into the 99 available.
    const std::string text = Field(vertical, 100) + Field(horizontal, 100) + Field(focal, 100) +
                             Field(zoom, 100) +
                             "Image Stabilizer:" + (v.StabilizerOn ? "ON" : "OFF") + s;
    return Put(text, buffer, size);
}

// With table 0 the first table wins for codes found in both, so 8 gives 1750. A table number above
// 2 or a null output pointer gives false.
bool ShutterDenominator(uint16_t value, uint32_t table, uint32_t* out) {
    if (!out) return false;
    if (table == 1) return Look(kShutterA, value, out);
    if (table == 2) return Look(kShutterB, value, out);
    if (table == 0) return Look(kShutterA, value, out) || Look(kShutterB, value, out);
    return false;
}

HRESULT ShutterText(uint16_t value, char* buffer, uint32_t size, const char* sep) {
    const std::string s = sep ? sep : "";
    // Catching 0 here also protects the division by value further down.
    if (value == 0 || value == 0x7FFF) return Put("Shutterspeed: No info" + s, buffer, size);
    uint32_t denominator = 0;
    double ms = 0;
    if (ShutterDenominator(value, 0, &denominator)) {
        ms = 1000.0 / denominator;
    } else {
        // Codes outside both tables are converted at 15.6 units per millisecond: 100 gives
        // 6.410256 ms and, with whole-number division, 1/156.
        ms = value / 15.6;
        denominator = 15600u / value;
    }
    return Put(Text("Shutterspeed: %u %fms (1/%u)", value, ms, denominator) + s, buffer, size);
}

HRESULT ImagingFrameRateText(uint8_t rate, char* buffer, uint32_t size, const char* sep) {
    const std::string s = sep ? sep : kCrLf;
    // Each known rate is 0xFF with a single bit cleared. The comparison is exact, so 0xFF itself
    // or a value with two bits cleared is "<invalid>".
    const char* name = rate == 0xFB ? "30P" : rate == 0xFD ? "25P" : rate == 0xFE ? "24P" : nullptr;
    return Put(
        name ? std::string("Imaging Frame Rate: ") + name + s : "Imaging Frame Rate: <invalid>" + s,
        buffer, size);
}

HRESULT EmbeddedRecDateText(const EmbeddedPackRecord& r, char* buffer, uint32_t size) {
    // The narrow form has always kept one character back.
    if (!buffer || size == 0) return E_INVALIDARG;
    // Passing size - 1 for a one-character buffer would make Put fail on size 0, so that case
    // writes an empty string instead.
    return size == 1 ? Put("", buffer, 1) : Put(EmbeddedDate(r), buffer, size - 1);
}

HRESULT EmbeddedRecDateText(const EmbeddedPackRecord& r, char16_t* buffer, uint32_t size) {
    return Put(EmbeddedDate(r), buffer, size);
}

HRESULT EmbeddedRecTimeText(const EmbeddedPackRecord& r, char* buffer, uint32_t size) {
    return Put(EmbeddedTime(r), buffer, size);
}

HRESULT EmbeddedRecTimeText(const EmbeddedPackRecord& r, char16_t* buffer, uint32_t size) {
    return Put(EmbeddedTime(r), buffer, size);
}

HRESULT DVPKRecordText(const DVPKRecord& r, char* buffer, uint32_t size, const char* sep) {
    const std::string s = sep ? sep : "";
    // The defaults stay for parts whose presence bit is not set, so the text has three items in
    // any case.
    std::string tc = "Timecode: <invalid>", date = "REC DATE: <invalid>",
                time = "REC TIME: <invalid>";
    if (r.Presence & DVPKPresence::TimeCode) {
        // The drop frame bit 0x40 is reported only if the record has a binary group; without one
        // the kind is "N/A".
        const char* kind = !r.HasBinaryGroup ? "N/A" : (r.TimeCode[0] & 0x40) ? "DF" : "NDF";
        tc = "TIMECODE: " + PackTime(r.TimeCode) + " (" + kind + ")";
    }
    if (r.Presence & DVPKPresence::RecDate) {
        // Byte 2 holds two values: 0x52 gives month 12 from its low five bits and week 2 from its
        // top three. The time zone is in the low six bits of byte 0.
        date = Text("REC DATE: %02u/%02u/%02u (TZ=%u week=%u)", AuxBcd(r.RecDate[2], 0x1F),
                    AuxBcd(r.RecDate[1], 0x3F), AuxBcd(r.RecDate[3], 0xFF),
                    AuxBcd(r.RecDate[0], 0x3F), r.RecDate[2] >> 5);
    }
    if (r.Presence & DVPKPresence::RecTime) time = "REC TIME: " + PackTime(r.RecTime);
    return Put(Field(tc, 80) + s + Field(date, 80) + s + Field(time, 80) + s, buffer, size);
}

}  // namespace NS_ParseTS3
