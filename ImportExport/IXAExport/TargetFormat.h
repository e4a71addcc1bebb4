#pragma once

// What a writer plug-in asks a write session to produce: the parameters it
// answers (by id), and the essence codings the writeback tells apart.

#include "nux/NUXUID.h"

namespace IXAWriterParam {

inline constexpr _nuxUID kFormatDescriptor =
    NUXUIDFromString("63CE85C0-9D30-4C3B-AA2C-F939A705F878");  // string
inline constexpr _nuxUID kVolumeVideoFormat =
    NUXUIDFromString("92D180E6-5B7E-4A0D-8DF6-6B0E77F34378");  // signed 32-bit, 1-7
inline constexpr _nuxUID kVideoEssenceCoding =
    NUXUIDFromString("CAB5DCE0-E240-4ACF-B1FF-2D7F247F31A3");  // 16 bytes
inline constexpr _nuxUID kVideoBitDepth =
    NUXUIDFromString("18A27E5A-EC63-4DF3-8646-8BD2ABDFE717");  // 32-bit
inline constexpr _nuxUID kVolumeVideoSampleRate =
    NUXUIDFromString("1811EA46-69AC-42B7-891F-71C0275A063A");  // array: numerator, denominator
inline constexpr _nuxUID kFlatteningOption =
    NUXUIDFromString("7FA2199C-14ED-41EB-9BF5-6AE490D9E404");  // yes/no
inline constexpr _nuxUID kVolumeAudioSampleRate =
    NUXUIDFromString("C93C0AD5-B414-44B2-B365-97A4460279EB");  // signed 32-bit
inline constexpr _nuxUID kVolumeAudioBitDepth =
    NUXUIDFromString("617410D8-9477-49D5-B521-78A59DABDC84");  // signed 32-bit
inline constexpr _nuxUID kAudioWrapping =
    NUXUIDFromString("E6825E93-DF4A-4F6B-A82D-DE0A49E24ECE");  // 16 bytes
inline constexpr _nuxUID kVolumeAudioMixFormat =
    NUXUIDFromString("5BA64587-DD04-4B9A-B211-E4536741AD4F");  // 32-bit, 1-5
inline constexpr _nuxUID kVolumeAudioCoding =
    NUXUIDFromString("0B1DF126-92D9-4595-86C0-0E489E42B9B7");  // 16 bytes
inline constexpr _nuxUID kAudioChannelGrouping =
    NUXUIDFromString("C096A7D0-71B0-4529-9656-81145D02293F");  // string
inline constexpr _nuxUID kProxy = NUXUIDFromString("00B6E7A1-F5F2-442F-81C0-1EFBEA0EBD46");

// The two values of kAudioWrapping.
inline constexpr _nuxUID kAudioWrappingKind1 =
    NUXUIDFromString("782AB73F-EE95-4ED7-9D28-6C08BFAB1106");
inline constexpr _nuxUID kAudioWrappingKind2 =
    NUXUIDFromString("F26012F8-B258-4CDE-819E-70BF47AC9A79");

}  // namespace IXAWriterParam

// The uncompressed picture coding, 06.0E.2B.34.04.01.01.01.04.01.02.01.00.00.00.00,
// in AAF order.
inline constexpr _nuxUID kUncompressedCodingUID =
    NUXUIDFromString("04010201-0000-0000-060E-2B3404010101");

// The AVC-Intra family, 06.0E.2B.34.04.01.01.0A.04.01.02.02.01.32.xx.xx.
bool IsAvcIntraCoding(const _nuxUID& coding);
