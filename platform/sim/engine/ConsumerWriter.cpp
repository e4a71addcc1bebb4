// The media writer consumer of producer-fed plays: each frame's sample from
// the play's first producer, its ancillary buffer written as the frame's ANC
// element of the file mob's media.

#include "core/XError.h"
#include "engine/AConsumerWriter.h"
#include "engine/AProducer.h"
#include "engine/NVSVideoSample.h"
#include "qelsim/Media.h"

#include "Log.h"
#include "PlaySession.h"

using qelsim::engine::Log;

namespace {

// Writes one frame per successful step, so m_next is both the next frame to ask for and the number
// already written. The file mob is not owned and must stay alive, with its media descriptor, while
// the writer is in use.
class ANCMediaWriter final : public AConsumerWriter {
public:
    ANCMediaWriter(AComposition* fileMob, _TrackLabel_t label)
        : mp_fileMob(fileMob), m_label(label) {}

    // Either pointer may be null when the caller wants only the other value.
    void GetProgress(int32_t* total, int32_t* position) const override {
        if (total != nullptr) *total = m_total;
        if (position != nullptr) *position = m_next;
    }
    void SetImportFailed(bool failed) override {
        Log("writer.SetImportFailed(%d)", failed ? 1 : 0);
        if (!failed) return;
        // Empties the elements of the frames written so far, 0 to m_next - 1; later frames were
        // not touched by this play.
        for (int32_t f = 0; f < m_next; ++f)
            qelsim::SetANCElement(mp_fileMob->GetMediaDesc(), f, {});
    }

private:
    ~ANCMediaWriter() override = default;

    void BeginPlay(APlaySession& play) override {
        // Each play starts again at frame 0. The request counter is not reset, so request IDs keep
        // rising from one play to the next.
        m_total = play.Length();
        m_next = 0;
        m_done = false;
    }

    // Returns true when a frame was written or the end was reached, and false when the producer
    // has no sample yet. The end is noticed one step late: with 3 frames, the fourth successful
    // step sets m_done.
    bool StepPlay(APlaySession& play) override {
        if (m_next >= m_total) {
            m_done = true;
            return true;
        }
        // Producers are reached through the engine's own context type, so another kind of context
        // is refused just like one without producers.
        auto* context = dynamic_cast<qelsim::engine::PlayContext*>(&play.Context());
        if (context == nullptr || context->Producers().empty()) {
            +XError("CORE_UNABLE_TO_DO")
                 .AddParam("str className", "AConsumerWriter")
                 .AddParam("str methodName", "StepPlay")
                 .AddParam("str preventedAction", "play without a producer")
                 .AddParam("int32 unableValue", 0);
        }
        VELK::SampleRequest request;
        // A repeated try for the same frame gets a new ID as well.
        request.requestId = ++m_requests;
        request.sampleIndex = m_next;
        NVS::AVideoSample* sample = nullptr;
        const VELK::ExecState state =
            context->Producers().front()->ExecuteRequest(request, &sample);
        if (state != VELK::kExecDone || sample == nullptr) {
            // A sample may come back although the request is not done; it is released here because
            // the next step asks anew.
            if (sample != nullptr) sample->Release();
            return false;  // asked again at the next step
        }
        Log("writer.Write(%d,%zu)", m_next, sample->AncillaryData().size());
        qelsim::SetANCElement(mp_fileMob->GetMediaDesc(), m_next, sample->AncillaryData());
        // Released only after its ancillary data has been logged and stored, as both read from the
        // sample.
        sample->Release();
        ++m_next;
        return true;
    }

    bool PlayDone() const override { return m_done; }

    AComposition* mp_fileMob;
    _TrackLabel_t m_label;
    int32_t m_total = 0;
    int32_t m_next = 0;
    int32_t m_requests = 0;
    bool m_done = false;
};

}  // namespace

namespace ConsumerFromMobBuilder {

AConsumer* NewConsumerFromMob(AComposition* composition, AComposition* fileMob, _TrackLabel_t label,
                              _TrackLabel_t, _TrackLabel_t, void*) {
    // The writer uses the mob's media descriptor without testing it, so mobs that lack one are
    // turned away here with a null consumer.
    if (fileMob == nullptr || fileMob->GetMobKind() != AComposition::kFileMob ||
        fileMob->GetMediaDesc() == nullptr)
        return nullptr;
    Log("NewConsumerFromMob(%d/%d)", label.kind, label.number);
    return new ANCMediaWriter(fileMob, label);
}

}  // namespace ConsumerFromMobBuilder

void CompleteImport(APlayContext*, AComposition* composition) {
    Log("CompleteImport(%s)", composition != nullptr ? composition->GetName().c_str() : "null");
}
