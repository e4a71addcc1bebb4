#pragma once

// What a reference movie records about the media it points at: the path of a
// data reference (local, or through the network share of its drive), the
// sample format of a sound file, and the length of one target frame in a
// movie time scale.

#include <cstddef>
#include <cstdint>

class AFileLocator;
class ALocator;

// A data reference path: at most 260 UTF-16 units and the terminator.
inline constexpr size_t kRefPathUnits = 261;

// 'in24' for 24 bits; else 'sowt' little-endian, 'twos' big-endian.
uint32_t GetAudioSampleFourChar(int16_t bits, bool littleEndian);

// `value` units of a time scale per frame of the project's target rate,
// rounded to the nearest: 2500 at 25 fps gives 100, 2997 at 29.97 gives 100.
// -1 when the rate is 0 or the result does not fit 32 bits.
int32_t TargetUnitsToMovieTime(int32_t value);

// The path a data reference records for `file` into outPath (kRefPathUnits).
// With makeNetwork, a drive path ("E:..." ) becomes the path through the
// drive's network share; a drive without a share is shared first only with
// allowShare (a logged core event), else "MEDIA_DRIVE_NOT_SHARED". False, and
// outPath untouched, when the file does not exist; true when outPath holds a
// non-empty path. Raises "ADD_MEDIA_SHARE_FAILED",
// "CREATE_NETWORK_REFERENCE_FAILED", "MEDIA_DRIVE_NOT_SHARED" or
// "CORE_PATH_TOO_LONG" (a path that does not fit, never cut), each with
// outPath untouched.
bool MakeNetworkReferencePathA(AFileLocator* file, bool makeNetwork, bool allowShare,
                               char16_t* outPath);

// The same for any locator: a media-id locator is resolved by the media
// stream manager first. outLocalPath (kRefPathUnits, may be null) receives the
// local path when a network path was made.
bool MakeNetworkReferencePathW(ALocator* locator, bool makeNetwork, bool allowShare,
                               char16_t* outPath, char16_t* outLocalPath);
