#pragma once

// The reference movie's track writers: one exported track of a sequence as
// reference tracks of a QuickTime movie, and the stream factory the video
// reference writer hands to the engine's file mapper.

#include <cstdint>

#include "engine/DIDReader.h"
#include "engine/TrackLabel.h"

class AComposition;
class AFileLocator;

// Opens the read streams of one file mob's media file for the file mapper;
// owns nothing.
class StreamForMapperCreator : public AStreamCreator {
public:
    StreamForMapperCreator(AFileLocator* locator, AComposition* fileMob, _TrackLabel_t label)
        : mp_locator(locator), mp_fileMob(fileMob), m_label(label) {}
    ~StreamForMapperCreator() override = default;

    AStream* CreateStream() override;

private:
    AFileLocator* mp_locator;
    AComposition* mp_fileMob;
    _TrackLabel_t m_label;
};
