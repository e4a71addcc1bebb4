/*
 * Turns a mixdown format into its number of output channels, where direct out follows the audio
 * track count and unlisted kinds count as stereo.
 */
#include "engine/AudioMixdownFormat.h"

int32_t MixdownChannelCount(const AudioMixdownFormat_t& format, int32_t audioTracks) {
    switch (format.m_kind) {
        case kMixdownMono:
            return 1;
        case kMixdown51:
            return 6;
        case kMixdown71:
            return 8;
        case kMixdownDirectOut:
            return audioTracks;
        default:
            return 2;
    }
}
