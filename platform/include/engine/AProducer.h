#pragma once

// A producer at the head of a play graph: a play made with producers
// (APlayContext::New) asks them for the sample of each frame it plays, in
// order (ANC import: the frames' 436M elements in the samples' ancillary
// buffers). The engine's side of a producer node: the samples it hands out
// and the hardware domains it works in.

#include <cstdint>
#include <ostream>

#include "engine/AObject.h"
#include "engine/PlayThing.h"
#include "engine/TrackLabel.h"

#include "velk/SampleRequest.h"

namespace NVS {
class AVideoSample;
}

namespace VELK {

// What a node's ExecuteRequest answers.
enum ExecState : int32_t {
    kExecNoData = 1,  // no sample for now: the request is asked again
    kExecDone = 4,    // *out holds the sample
};

}  // namespace VELK

using hwDomain = int32_t;

class AProducer : public AObject, public PlayThing {
public:
    // The sample of one request (its sampleIndex the frame of the play) into
    // *out, which then belongs to the caller.
    virtual VELK::ExecState ExecuteRequest(const VELK::SampleRequest& request,
                                           NVS::AVideoSample** out) = 0;
    virtual const char* ClassName() const = 0;
    virtual void DumpDottyLabel(std::ostream& out) { out << ClassName(); }
    // Whether the producer serves the track of that label.
    virtual bool EqualLabels(_TrackLabel_t label, bool) = 0;
    // The attributes it answers, and their values.
    virtual int32_t GetAttrList(const uint32_t** list) = 0;
    virtual bool GetValue(uint32_t attribute, void* value) = 0;
    virtual bool CanUProduceDomain(hwDomain domain) = 0;

    hwDomain GetOutputDomain() const { return m_outputDomain; }
    hwDomain GetInputDomain() const { return m_inputDomain; }

protected:
    AProducer() = default;
    ~AProducer() override = default;

    void SetOutputDomain(hwDomain domain) { m_outputDomain = domain; }
    void SetInputDomain(hwDomain domain) { m_inputDomain = domain; }
    // A new sample from the node's output, for the domain; false when the
    // engine has none.
    bool GetVideoSample(NVS::AVideoSample** sample, hwDomain domain, int32_t n);

private:
    hwDomain m_outputDomain = 0;
    hwDomain m_inputDomain = 0;
};
