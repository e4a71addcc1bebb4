#pragma once

// The producer node of an ANC import: for every frame the engine asks for,
// it fetches the frame's packets from the caption producer plug-in, writes
// them as one SMPTE 436M ANC frame element into the ancillary buffer of an
// engine video sample and hands the sample downstream. Its debug-graph label
// is "DataEssenceNullProducer".

#include <cstdint>

#include "ancsdk/IADPProducer.h"
#include "engine/AProducer.h"
#include "engine/TrackLabel.h"

class AncPluginProducer final : public AProducer {
public:
    // Takes a reference on the plug-in; the label is not kept.
    AncPluginProducer(AncSDK::IADPProducer* producer, _TrackLabel_t label, double editRate);

    const char* GetDottyNodeStyle() const;
    void DumpDottyLabel(std::ostream& out) override;
    VELK::ExecState ExecuteRequest(const VELK::SampleRequest& request,
                                   NVS::AVideoSample** out) override;
    const char* ClassName() const override { return "AncPluginProducer"; }
    bool EqualLabels(_TrackLabel_t label, bool) override;
    int32_t GetAttrList(const uint32_t** list) override;
    bool GetValue(uint32_t attribute, void* value) override;
    bool CanUProduce(uint32_t attribute, void* value) override;
    bool CanUProduceDomain(hwDomain domain) override;
    bool CanUExecuteSamples() const { return true; }

private:
    ~AncPluginProducer() override;

    double m_editRate;
    uint32_t m_formatValue = 1;
    AncSDK::IADPProducer* mp_producer;
    int32_t m_sampleNumber = 0;
};
