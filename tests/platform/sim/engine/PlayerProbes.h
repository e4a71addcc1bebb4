/*
 * Stands at the receiving end of a play and records what arrives, so that a test can compare it
 * once the play is over. The strategy answers the engine's questions from its public fields: a
 * test sets those first, plays, and then reads the recorded vectors. The picture information kept
 * at pre-load is what later turns each buffer into a tag, so the two steps depend on that order.
 * Consumers stay in a list that owns them and hands out plain pointers for the play.
 */
#pragma once

// What the player's tests play into: a video strategy that asks for
// uncompressed frames and keeps the frame numbers and picture tags it
// receives, a list of consumers, small vitals, and a direct-out audio play.

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AConsumer.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/NVSVideoSample.h"
#include "engine/PlayThing.h"
#include "engine/VideoExportStrategyIntf.h"
#include "qelsim/Engine.h"
#include "qelsim/Media.h"

#include "support/PlayProbes.h"

namespace qeltest {

// A strategy of the engine's interface that asks for uncompressed frames of
// one pixel format and keeps what it receives.
class ProbeStrategy : public VideoExportStrategyIntf {
public:
    explicit ProbeStrategy(uint32_t pixelFormat = FourCC("BGRA")) : m_pixelFormat(pixelFormat) {}

    void SetExportConsumer(GenVideoExpConsumer* c) override { consumer = c; }
    bool ShouldDoQuickExport() override { return false; }
    bool IsXDCAMHDAncData() override { return false; }
    bool GetInputCodecSpec(int32_t* spec) override { return false; }
    // The information kept here is read by Layout() for each sample, so it has to arrive before
    // the first ProcessSample(). The count lets a test see that a re-cue does not negotiate again.
    void PreLoad(APlayer*, const videoVitals_t&, const VideoInfo_t& i) override {
        ++preLoads;
        info = i;
    }
    void EarlyPreLoad(PlayThing*, APlayer*) override {}
    // Keeps the number of frames received so far, not just the fact of the call: {12} means one
    // call after twelve frames, {20, 22} one call after each of two plays.
    void PostOp() override { postOpAfter.push_back(static_cast<int32_t>(frames.size())); }
    // The strategy does not decide itself but passes the play's answer on, here and in the two
    // checks below. A play that cannot make the wanted picture therefore ends the negotiation with
    // a refusal.
    bool CheckCompressionType(PlayThing* thing, uint32_t, bool* flag) override {
        *flag = false;
        uint32_t none = FourCC("NONE");
        return thing->CanUProduce(QEL::kAttrCompressionType, &none);
    }
    bool CheckPixelFormat(PlayThing* thing) override {
        return thing->CanUProduce(QEL::kAttrPixelFormat, &m_pixelFormat);
    }
    bool CheckComponentFormat(PlayThing* thing) override {
        return thing->CanUProduce(QEL::kAttrComponentFormat, &componentFormat);
    }
    bool CheckPageSize(PlayThing*) override { return false; }
    QEL::AttrFrameLayout GetRequiredFrameLayout(PlayThing*) override { return layout; }
    unsigned char FrameIsFieldOneTopped() override { return 1; }
    int16_t GetDestWidth() override { return 0; }
    int16_t GetDestHeight() override { return 0; }
    // A negative field takes the whole offer: of 12 samples, -1 reads 12 and 3 reads 3.
    int32_t GetSamplesToRead(int32_t n) override { return samplesToRead < 0 ? n : samplesToRead; }
    void ProcessSample(char* buffer, const videoVitals_t&, const VideoInfo_t&, int32_t current,
                       int32_t total, NVS::AVideoSample* sample) override {
        const NVS::UncompressedFormat* f = sample->GetUncompressedFormat(1);
        // A fatal assertion leaves the function, so a sample without a format adds nothing. The
        // three vectors below grow together, and index k means the same sample in each of them.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer), sample->GetData(1));
        frames.push_back(current);
        totals.push_back(total);
        tags.push_back(qelsim::ReadPictureTag(sample->GetData(1), Layout(*f)));
    }
    bool ShouldContinueToProcessSample(int32_t pending) override {
        // Without a gate a frame passes only while nothing is pending: 0 answers true, 1 or more
        // false.
        return gate ? gate(pending) : pending < 1;
    }
    bool HasDataForFrame(int32_t) override { return true; }
    bool UseQuickTimeMemoryFunction() override { return false; }
    bool IsAsyncExporter() override { return async; }
    bool IsSampleRequestInProgress(const VELK::SampleRequest& r) override {
        // The first question about a sample creates its counter at 0. Counts 0, 1 and 2 answer "in
        // progress" and the fourth question answers "finished", which leaves the counter at 4. A
        // synchronous strategy never touches the map.
        return async && polls[r.sampleIndex]++ < 3;
    }

    qelsim::PictureLayout Layout(const NVS::UncompressedFormat& f) const {
        qelsim::PictureLayout l;
        l.pixelFormat = f.pixelFormat;
        l.componentBits = f.componentType == 1 ? 8 : 10;
        l.width = f.width;
        l.height = f.height;
        // Two fields need both a height from PreLoad() and a layout other than FRAM; otherwise the
        // tag is read as that of a single field.
        l.fieldCount = info.height > 0 && info.frameLayout.code != FourCC("FRAM") ? 2 : 1;
        l.frameLayout = info.frameLayout.code;
        l.blankTop = info.blankTop;
        l.blankBottom = info.blankBottom;
        return l;
    }

    GenVideoExpConsumer* consumer = nullptr;
    int32_t componentFormat = 1;
    int32_t samplesToRead = -1;
    QEL::AttrFrameLayout layout;
    std::function<bool(int32_t)> gate;
    bool async = false;
    std::map<int32_t, int> polls;
    int preLoads = 0;
    VideoInfo_t info;
    std::vector<int32_t> frames, totals, postOpAfter;
    std::vector<std::optional<qelsim::PictureTag>> tags;

private:
    uint32_t m_pixelFormat;
};

// Owns its consumers; the pointers from Add() and Get() are borrowed and hold only while the list
// lives. Get() adds no closing null, so a caller that creates a play context itself appends one.
struct ConsumerList {
    std::vector<qelsim::Owned<AConsumer>> owned;
    AConsumer* Add(AConsumer* c) {
        owned.emplace_back(c);
        return c;
    }
    std::vector<AConsumer*> Get() const {
        std::vector<AConsumer*> out;
        for (const auto& c : owned) out.push_back(c.get());
        return out;
    }
};

inline videoVitals_t SmallVitals(uint8_t fields) {
    videoVitals_t v;
    v.width = 64;
    // Both shapes give a 48-line picture: two fields of 24 lines, or one of 48.
    v.fieldHeight = fields == 2 ? 24 : 48;
    v.fieldCount = fields;
    return v;
}

// Plays [0, frames) of the group's audio tracks as a direct-out mix at 48 kHz
// in samples of `bytes` bytes into the exporter (one channel per track, in
// the exporter's chunks).
inline void PlayDirectOut(ATrackGroup* group, int32_t frames, int32_t bytes,
                          RecordingAudioExporter& exporter) {
    // The list lasts only for this call, while the exporter belongs to the caller and still holds
    // the samples afterwards.
    ConsumerList list;
    list.Add(CreateGenAudioMixdownExportWriter(group, 6, 0, frames, 0, nullptr, 48000, bytes,
                                               &exporter, AudioMixdownFormat_t(kMixdownDirectOut),
                                               false, false, 0));
    PlayRange(group, list.Get(), 0, frames);
}

}  // namespace qeltest
