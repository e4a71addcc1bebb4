#pragma once

// The core library's network shares of the local drives: the path of a local
// file as seen through its drive's share ("E:\Clip\a.mov" ->
// "\\HOST\E\Clip\a.mov"), and the creation of a share for a drive.

#include <cstdint>

// Answers of the four functions.
constexpr int32_t kNetPathOK = 0;
constexpr int32_t kNetPathNotShared = 2;       // the drive has no share
constexpr int32_t kNetPathAccessDenied = 5;    // a share could not be made
constexpr int32_t kNetPathBadPath = 161;       // not a drive path
constexpr int32_t kNetPathBufferTooSmall = 234;  // the network path does not fit: nothing written

// Writes the network path of `localPath` (a drive path) into `netPath`, a
// buffer of `size` units with its terminator. UTF-8 (A) or UTF-16 (W).
int32_t LocalToNetPathA(const char* localPath, char* netPath, int32_t size);
int32_t LocalToNetPathW(const char16_t* localPath, char16_t* netPath, int32_t size);

// Shares the drive of `localPath` under `shareName` (null: the drive's
// letter); sharing an already shared drive succeeds.
int32_t AddShareForLocalPathA(const char* localPath, const char* shareName);
int32_t AddShareForLocalPathW(const char16_t* localPath, const char16_t* shareName);
