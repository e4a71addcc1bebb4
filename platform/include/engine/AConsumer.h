#pragma once

// A consumer of the play graph: the end of a play into which the engine
// delivers samples. Consumers are the engine's (video, ANC, audio mix
// writers, sound master); whoever makes one owns it and disposes of it after
// the play context that played into it.

#include <cstdint>

#include "engine/AObject.h"
#include "engine/AProducer.h"

class APlaySession;

class AConsumer : public AObject {
protected:
    AConsumer() = default;
    ~AConsumer() override = default;

private:
    friend class APlaySession;

    // The engine's play protocol: BeginPlay once before the first step, then
    // StepPlay once per step (true when the consumer moved: it delivered
    // something or finished) until PlayDone; EndPlay when the play ends or stops.
    virtual void BeginPlay(APlaySession& play) = 0;
    virtual bool StepPlay(APlaySession& play) = 0;
    virtual bool PlayDone() const = 0;
    virtual void EndPlay(APlaySession& play) {}
    // A re-cue of the play (APlayContext::Recue): the consumer goes on from
    // `frame` frames after the start position to the play's new length. The
    // default keeps the consumer as it is.
    virtual void RecuePlay(APlaySession& play, int32_t frame) {}
    // Consumers of ANC data are served first in every step.
    virtual bool DeliversANC() const { return false; }
};
