#pragma once

// The engine's audio mix-down format: the kind of mix-down and its parameters.

#include <cstdint>
#include <map>
#include <vector>

#include "engine/TrackLabel.h"

// Mix-down kinds (the first byte).
constexpr uint8_t kMixdownNone = 0;
constexpr uint8_t kMixdownMono = 1;
constexpr uint8_t kMixdownStereo = 2;
constexpr uint8_t kMixdown51 = 3;         // six channels
constexpr uint8_t kMixdown71 = 4;         // eight channels
constexpr uint8_t kMixdownDirectOut = 5;  // one channel per track

struct AudioMixdownFormat_t {
    explicit AudioMixdownFormat_t(uint8_t kind = kMixdownNone) : m_kind(kind) {}

    uint8_t GetFormat() const { return m_kind; }
    void SetFormat(uint8_t kind) { m_kind = kind; }

    uint8_t m_kind;
    uint8_t m_option1 = 0;
    uint8_t m_option2 = 0;
    int32_t m_value = 0;
    std::vector<_TrackLabel_t> m_trackList;
    std::map<int32_t, int32_t> m_trackMap;
};

// The audio mix of an export, as a project's audio settings name it.
enum asAudioMixMode_t : int32_t {
    kAudioMixMode_None = 0,
    kAudioMixMode_Stereo = 1,
    kAudioMixMode_Mono = 2,
    kAudioMixMode_DirectOut = 3,  // one channel per track
    kAudioMixMode_51 = 4,
    kAudioMixMode_71 = 5,
};

// How a mix-down's channels are packed into the writer's audio tracks.
enum AudioMixdownPackageFormat_t : uint8_t {
    kAudioPackage_SingleChannel = 0,
    kAudioPackage_MultiChannelGroup = 1,
    kAudioPackage_TwoChannel = 2,
};

// Output channels of a mix-down kind for a number of audio tracks (kind 0 mixes
// to stereo).
int32_t MixdownChannelCount(const AudioMixdownFormat_t& format, int32_t audioTracks);
