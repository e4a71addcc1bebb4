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
// kPlayEnded. A step whose consumers wait on deferred tasks running on the
// executor's threads sleeps until one of them ends (Wakeup), at most 30 s. When no consumer moves
// for many steps in a row (a strategy that never lets a frame through), Step raises
// "CORE_UNABLE_TO_DO" instead of spinning.

#include <cstdint>

#include "engine/AAttrList.h"
#include "engine/AConsumer.h"
#include "engine/ATrackGroup.h"
#include "engine/PrecomputeChooser.h"
#include "engine/ProjectGlobals.h"

class QELDeferredTaskExecutor;
class QELDeferredTaskSession;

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

    virtual void SetAttributeList(AAttrList* list) = 0;  // takes a reference
    virtual AAttrList* GetAttributeList() const = 0;
    virtual void SetTrackGroup(ATrackGroup* trackGroup) = 0;
    virtual ATrackGroup* GetTrackGroup() const = 0;

    virtual void SetPlayerParams(const PlayerParams& params) = 0;
    virtual const PlayerParams& GetPlayerParams() const = 0;

    // The range in edit units of the track group; flags and speed are recorded.
    virtual void SetPlayRange(int32_t start, int32_t length, uint32_t flags, int32_t speed) = 0;
    virtual int32_t GetPlayStart() const = 0;
    virtual int32_t GetPlayLength() const = 0;
    // The start of the range first set: the position from which the
    // consumers count their frames, also after a re-cue.
    virtual int32_t GetStartPosition() const = 0;
    // A new range after a stop (or before the first step): plays [start, start
    // + length) of the group into the same consumers, which keep what they
    // negotiated and go on as if they had delivered the frames from the start
    // position to start. A start before the start position, or a consumer
    // that cannot be re-cued (a compressed play), raises "CORE_UNABLE_TO_DO".
    virtual void Recue(int32_t start, int32_t length) = 0;

    // One step of the play: kPlayEnded once every consumer is served, else the
    // number of steps made so far.
    virtual int64_t Step() = 0;
    // Begins the play without stepping it: every consumer is set up (a video
    // strategy's PreLoad runs) now instead of at the first step. A play
    // already begun is left as it is.
    virtual void Start() = 0;
    // Ends the play (consumers that have not finished are left so).
    virtual void Stop() = 0;

    virtual void SetProxyMode(int32_t mode) = 0;
    virtual void SetProxyFormat(int32_t format) = 0;
    static void PurgeMapperCache();

    // Settings of the play that some exports read or set.
    virtual void SetModeValue(int32_t value) = 0;
    virtual void SetExporting(bool exporting) = 0;
    virtual int32_t GetModeValue() const = 0;
    virtual int32_t GetProxyMode() const = 0;
    // The range of an existing file that the play replaces (in-place edit).
    virtual void SetInplaceRange(int32_t start, int32_t length) = 0;
    virtual int32_t GetInplaceStart() const = 0;
    virtual int32_t GetInplaceLength() const = 0;
    virtual uint32_t GetPlayFlags() const = 0;
    virtual bool IsExporting() const = 0;
    virtual void SetANCField(int32_t field) = 0;
    virtual void SetOutVCID(uint32_t vcid) = 0;
    // Samples per audio block of the play's audio (the mix writers' chunk size
    // when their exporter asks for none).
    virtual int32_t GetAudioBlockLength() const = 0;
    virtual bool GetAllowNonstandardAvcSplicing() const = 0;

    // The engine's executor of deferred tasks (null when there is none) and
    // this play's session of it. Stop and Dispose end the session's tasks:
    // queued ones are completed without running, running ones waited for.
    virtual QELDeferredTaskExecutor* GetDeferredTaskExecutor() const = 0;
    virtual QELDeferredTaskSession* GetDeferredTaskSession() const = 0;
    // Tells the play that some deferred work it waits on has ended (any thread).
    virtual void Wakeup() = 0;

protected:
    APlayContext() = default;
    ~APlayContext() override = default;
};

// Whether exports dump their play graph (GraphPlayerPipe) before playing.
bool AutoDumpOnExport();
void GraphPlayerPipe(APlayContext* play, const char* name, bool flag);
