#pragma once

// The engine's mob manager: it holds the mobs that imports make (new media:
// a file mob with its descriptor) until they are disposed of with what
// depends on them. A mob is found by its id.

#include <cstdint>
#include <string>

#include "engine/AComposition.h"
#include "engine/ExactEditRate.h"
#include "engine/Timecode.h"
#include "engine/TrackLabel.h"

class AMobManager {
public:
    // The mob held under that id, or null.
    virtual AComposition* FindMob(const MobID_t& mobID) const = 0;
    // The mob of that id that is alive anywhere in the engine (the first
    // made of its id), or null.
    static AComposition* FindMobByID(const MobID_t& mobID);

protected:
    ~AMobManager() = default;
};

AMobManager* GetMobManProtocol();

// A new file mob held by the mob manager: one track of `label` and `length`
// frames and a descriptor of the label's kind (a data descriptor for ANC
// data) without media yet. Answers its id.
MobID_t SMCreateFileMob(_TrackLabel_t label, ExactEditRate_t rate, int32_t length);

// The start timecode of a mob's media (its timecode track), `length` frames long.
void AddTCAddressTrack(AComposition* mob, int32_t length, const timecode_t* start, void* reserved);

// Disposes of the composition and of every mob of the mob manager that its
// source clips lead to (down the chain).
void DisposeMobAndDependencies(AComposition* composition, bool, bool);

// Where new media is written: a folder of the project's media volumes.
class VolumeGroup {
public:
    explicit VolumeGroup(std::string folder) : m_folder(std::move(folder)) {}
    // The location of new media of that name.
    std::string MakeMediaLocation(const std::string& name) const;

private:
    std::string m_folder;
};
