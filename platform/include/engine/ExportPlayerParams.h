#pragma once

// Player parameters of an export, applied to a play context before it plays.

#include <cstdint>

#include "engine/APlayContext.h"
#include "engine/PrecomputeChooser.h"
#include "engine/ProjectGlobals.h"

// Applies bit depth, progressive output, the stereoscopic format and the
// chooser to the play context. With a null context it only records the
// stereoscopic format for the monitor (after an export). The two out-values,
// when given, receive 0.
void SetPlayerParamsForExport(APlayContext* play, int32_t bitDepth, bool progressive,
                              Stereoscopic::SSProjectFormat_e stereoscopicFormat,
                              const PrecomputeChooser* chooser, int32_t* reserved1,
                              int32_t* reserved2);

class IExportPlayerParams {
public:
    virtual ~IExportPlayerParams() = default;
    virtual void setBitDepth(int32_t bitDepth) = 0;
    virtual void setProgressiveOutput(bool progressive) = 0;
    virtual void setForceEncode(bool force) = 0;
    virtual void enableInplaceEditMode(bool on) = 0;
    virtual void setAudioeffectsDepth(int32_t depth) = 0;
    virtual void setPrecomputeChooser(const PrecomputeChooser* chooser) = 0;
    virtual void setStereoscopicProjectFormat(Stereoscopic::SSProjectFormat_e format) = 0;
    virtual void SetUseNonstandardAvcSplicing(bool on) = 0;
    virtual void setParams(APlayContext* play) = 0;

    virtual bool getForceEncode() const = 0;
    virtual bool isInplaceEditMode() const = 0;
};

class DefaultExportPlayerParams : public IExportPlayerParams {
public:
    void setBitDepth(int32_t bitDepth) override { m_params.bitDepth = bitDepth; }
    void setProgressiveOutput(bool progressive) override { m_params.progressive = progressive; }
    void setForceEncode(bool force) override { m_params.forceEncode = force; }
    void enableInplaceEditMode(bool on) override { m_params.inplaceEditMode = on; }
    void setAudioeffectsDepth(int32_t depth) override { m_params.audioEffectsDepth = depth; }
    void setPrecomputeChooser(const PrecomputeChooser* chooser) override {
        m_params.chooser = chooser;
    }
    void setStereoscopicProjectFormat(Stereoscopic::SSProjectFormat_e format) override {
        m_params.stereoscopicFormat = format;
    }
    void SetUseNonstandardAvcSplicing(bool on) override { m_params.nonstandardAvcSplicing = on; }
    void setParams(APlayContext* play) override;

    bool getForceEncode() const override { return m_params.forceEncode; }
    bool isInplaceEditMode() const override { return m_params.inplaceEditMode; }
    const PlayerParams& GetParams() const { return m_params; }

private:
    PlayerParams m_params;
};
