#pragma once

// The engine's media writer consumer: the end of a producer-fed play that
// writes what the play's producer hands it into the media of a file mob, one
// frame per step (ANC data: each sample's ancillary buffer becomes the
// frame's 436M element). The writer is made for a composition and its file
// mob by ConsumerFromMobBuilder and disposed of by whoever made it, after
// the play context.

#include <cstdint>

#include "engine/AComposition.h"
#include "engine/AConsumer.h"
#include "engine/APlayContext.h"
#include "engine/TrackLabel.h"

class AConsumerWriter : public AConsumer {
public:
    // Frames of the play and those written so far.
    virtual void GetProgress(int32_t* total, int32_t* position) const = 0;
    // The import failed: the media written is dropped.
    virtual void SetImportFailed(bool failed) = 0;

protected:
    ~AConsumerWriter() override = default;
};

namespace ConsumerFromMobBuilder {

// The consumer that writes the media of fileMob's track `label`; null for a
// mob that is not a file mob.
AConsumer* NewConsumerFromMob(AComposition* composition, AComposition* fileMob, _TrackLabel_t label,
                              _TrackLabel_t sourceLabel, _TrackLabel_t destinationLabel,
                              void* reserved);

}  // namespace ConsumerFromMobBuilder

// Completes an import after its play: the composition takes up the new
// media (its clip is the host's from here).
void CompleteImport(APlayContext* play, AComposition* composition);
