#pragma once

// The engine's player. A play context plays a track group over a range into
// a null-terminated list of consumers, in this order of calls:
//
//   APlayContext* play = APlayContext::New(nullptr, consumers, 1.0);
//   play->SetAttributeList(list);             // optional, before or after the group
//   play->SetTrackGroup(group);
//   SetPlayerParamsForExport(play, ...);      // or IExportPlayerParams::setParams
//   play->SetPlayRange(start, length, flags, 100);
//   while (play->Step() != APlayContext::kPlayEnded) {}
//   play->Stop();
//   play->Dispose();                          // before the consumers
//
// Every step serves each consumer that has not finished once, ANC consumers
// first, then the others in list order; the consumers call their strategies
// and exporters inside the steps, on the stepping thread, and an error they
// raise leaves Step. A step that finds every consumer served answers
// kPlayEnded. When no consumer moves for many steps in a row (a strategy that
// never lets a frame through), Step raises "CORE_UNABLE_TO_DO" instead of
// spinning.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AAttrList.h"
#include "engine/AConsumer.h"
#include "engine/ATrackGroup.h"
#include "engine/PrecomputeChooser.h"
#include "engine/ProjectGlobals.h"

// What strategies see of the player (PreLoad, EarlyPreLoad).
class APlayer : public AObject {
protected:
    ~APlayer() override = default;
};

struct PlayerParams {
    int32_t bitDepth = 8;
    bool progressive = false;
    Stereoscopic::SSProjectFormat_e stereoscopicFormat = Stereoscopic::kSSProjectFormatNone;
    const PrecomputeChooser* chooser = nullptr;
    bool forceEncode = false;
    bool inplaceEditMode = false;
    int32_t audioEffectsDepth = 0;
    bool nonstandardAvcSplicing = false;
};

class APlayContext : public APlayer {
public:
    static constexpr int64_t kPlayEnded = INT64_MAX;

    // consumers: null-terminated, not owned. producers: null or null-terminated.
    static APlayContext* New(AProducer** producers, AConsumer** consumers, double speed);

    void SetAttributeList(AAttrList* list);  // takes a reference
    AAttrList* GetAttributeList() const { return mp_attributes; }
    void SetTrackGroup(ATrackGroup* trackGroup);
    ATrackGroup* GetTrackGroup() const { return mp_trackGroup; }

    void SetPlayerParams(const PlayerParams& params);
    const PlayerParams& GetPlayerParams() const { return m_params; }

    // The range in edit units of the track group; flags and speed are recorded.
    void SetPlayRange(int32_t start, int32_t length, uint32_t flags, int32_t speed);
    int32_t GetPlayStart() const { return m_start; }
    int32_t GetPlayLength() const { return m_length; }

    // One step of the play: kPlayEnded once every consumer is served, else the
    // number of steps made so far.
    int64_t Step();
    // Ends the play (consumers that have not finished are left so).
    void Stop();
    void Dispose() override;

    void SetProxyMode(int32_t mode);
    void SetProxyFormat(int32_t format);
    static void PurgeMapperCache();

    // Settings of the play that some exports read or set.
    void SetModeValue(int32_t value);
    void SetExporting(bool exporting);
    int32_t GetModeValue() const { return m_modeValue; }
    int32_t GetProxyMode() const { return m_proxyMode; }
    // The range of an existing file that the play replaces (in-place edit).
    void SetInplaceRange(int32_t start, int32_t length);
    int32_t GetInplaceStart() const { return m_inplaceStart; }
    int32_t GetInplaceLength() const { return m_inplaceLength; }
    uint32_t GetPlayFlags() const { return m_flags; }
    bool IsExporting() const { return m_exporting; }
    void SetANCField(int32_t field);
    void SetOutVCID(uint32_t vcid);
    // Samples per audio block of the play's audio (the mix writers' chunk size
    // when their exporter asks for none).
    int32_t GetAudioBlockLength() const { return 1920; }
    bool GetAllowNonstandardAvcSplicing() const { return m_params.nonstandardAvcSplicing; }

private:
    explicit APlayContext(AConsumer** consumers);
    ~APlayContext() override;
    void StepOrStall();

    std::unique_ptr<APlaySession> mp_session;
    std::vector<AConsumer*> m_consumers;
    AAttrList* mp_attributes = nullptr;
    ATrackGroup* mp_trackGroup = nullptr;
    PlayerParams m_params;
    int32_t m_start = 0;
    int32_t m_length = 0;
    bool m_rangeSet = false;
    bool m_ended = false;
    int64_t m_steps = 0;
    int32_t m_idleSteps = 0;
    std::chrono::steady_clock::time_point m_asyncWaitSince{};
    int32_t m_proxyMode = 0;
    int32_t m_proxyFormat = 0;
    int32_t m_modeValue = 0;
    bool m_exporting = false;
    int32_t m_ancField = 0;
    uint32_t m_outVCID = 0;
    int32_t m_inplaceStart = -1;
    int32_t m_inplaceLength = 0;
    uint32_t m_flags = 0;
};

// Whether exports dump their play graph (GraphPlayerPipe) before playing.
bool AutoDumpOnExport();
void GraphPlayerPipe(APlayContext* play, const char* name, bool flag);
