// The wrapper library's codec four-chars.

#include "qtwrapper/QTGeneralUtils.h"

#include <algorithm>
#include <array>

#include "core/FourCC.h"

namespace {

// Standard codecs whose samples the movie writer carries as they are.
constexpr std::array kStandardCodecs = {
    FourCC("raw "), FourCC("jpeg"), FourCC("mjpa"), FourCC("mjpb"), FourCC("dvc "), FourCC("dvcp"),
    FourCC("dvsd"), FourCC("dv5n"), FourCC("dv5p"), FourCC("dvpp"), FourCC("dvh5"), FourCC("dvh6"),
    FourCC("dvh3"), FourCC("dvhq"), FourCC("dvhp"), FourCC("AVdn"), FourCC("AVdh"), FourCC("apcn"),
    FourCC("apch"), FourCC("apcs"), FourCC("apco"), FourCC("ap4h"), FourCC("mx5n"), FourCC("mx5p"),
    FourCC("mx4n"), FourCC("mx4p"), FourCC("mx3n"), FourCC("mx3p"), FourCC("avc1"), FourCC("2vuy"),
    FourCC("yuv2"), FourCC("v210"), FourCC("xdv2"), FourCC("xdv3"), FourCC("xdvc"), FourCC("xd5c"),
    FourCC("xd5d"), FourCC("mpeg"),
};

// CheckAndOverrideDVHeight acts on these codes alone; a "dvcp" track, for one, keeps its height.
constexpr std::array kNtscDvCodecs = {FourCC("dvc "), FourCC("dv5n"), FourCC("dvsd")};

constexpr int32_t kStoredNtscLines = 480;
constexpr int32_t kNtscLines = 486;

// Exactly 486 lines become 480; other heights, such as 480 or 576, stay as they are, and a null
// pointer is ignored. The template lets the 16-bit and 32-bit callers share one rule.
template <class Height>
void ForceDvHeight(Height* height) {
    if (height && *height == kNtscLines) *height = Height(kStoredNtscLines);
}

template <class Height>
void OverrideDvHeight(uint32_t fourChar, Height* height) {
    if (std::find(kNtscDvCodecs.begin(), kNtscDvCodecs.end(), fourChar) != kNtscDvCodecs.end()) {
        ForceDvHeight(height);
    }
}

}  // namespace

bool QTGeneralUtils::IsSupportedNerovaQTCodecType(uint32_t fourChar) {
    // The shift leaves the first two characters, so each code that begins with "NV" passes,
    // whatever its last two are: "NVZ3" gives 0x4E56, which matches.
    return (fourChar >> 16) == ((uint32_t('N') << 8) | uint32_t('V'));
}

bool QTGeneralUtils::IsSupportedQTCodecType(uint32_t fourChar) {
    // The prefix test comes first, so the "NV" codes need no entry in the table.
    return IsSupportedNerovaQTCodecType(fourChar) ||
           std::find(kStandardCodecs.begin(), kStandardCodecs.end(), fourChar) !=
               kStandardCodecs.end();
}

void QTGeneralUtils::CheckAndOverrideDVHeight(uint32_t fourChar, int16_t* height) {
    OverrideDvHeight(fourChar, height);
}
void QTGeneralUtils::CheckAndOverrideDVHeight(uint32_t fourChar, int32_t* height) {
    OverrideDvHeight(fourChar, height);
}
// Unlike the override, this takes no codec: the caller has to know that the track is DV, since a
// height of 486 is changed in any case.
void QTGeneralUtils::CheckAndForceDVHeight(int16_t* height) { ForceDvHeight(height); }
void QTGeneralUtils::CheckAndForceDVHeight(int32_t* height) { ForceDvHeight(height); }
