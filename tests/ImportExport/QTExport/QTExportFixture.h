#pragma once

// What the QuickTime export tests share: the wrapper's manager, an export
// state with its setting, a small sequence and a rendered video play through
// the QuickTime strategy into the state's track buffer.

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/APlayContext.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/IExportSetting.h"
#include "qelsim/Engine.h"
#include "qelsim/Media.h"
#include "qtwrapper/QTExportState.h"

#include "ImportExport/QTExport/QTExpConsumer.h"
#include "ImportExport/QTExport/QTExport.h"
#include "ImportExport/QTExport/QTExportCallbacks.h"
#include "support/PlayProbes.h"
#include "support/SequenceBuilder.h"

namespace qeltest {

// The process-wide manager for the test, released at its end.
struct QTManagerHold {
    QTManagerHold() { GetQTExportManager(manager); }
    ~QTManagerHold() {
        manager.Release();
        ReleaseQTExportManager();
    }
    NUXPtr<QTWrapper::IQTExportManager> manager;
};

// ARGB pixels of the movie back in the engine's B, G, R, A order.
inline std::vector<uint8_t> UnswapARGB(const char* data, size_t bytes) {
    std::vector<uint8_t> out(reinterpret_cast<const uint8_t*>(data),
                             reinterpret_cast<const uint8_t*>(data) + bytes);
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
        std::swap(out[i], out[i + 3]);
        std::swap(out[i + 1], out[i + 2]);
    }
    return out;
}

inline qelsim::PictureLayout FrameLayout(int32_t width, int32_t height, uint32_t format,
                                         int32_t bits = 8) {
    qelsim::PictureLayout l;
    l.pixelFormat = format;
    l.componentBits = bits;
    l.width = width;
    l.height = height;
    l.fieldCount = 1;
    l.frameLayout = FourCC("FRAM");
    return l;
}

// A rendered QuickTime video play of a progressive sequence of `frames`
// frames of one clip (from frame 10 of its media) at 25 fps.
class RenderedQTPlay {
public:
    RenderedQTPlay(int16_t width, int16_t height, int32_t frames, IExportSetting& setting)
        : state(hold.manager, false) {
        SequenceBuilder b(ER_25);
        b.SetRaster(width, height, 1);
        media = b.VideoMedia(frames + 20);
        b.Video(1).Clip(media, 10, frames);
        seq = b.Build();
        vitals.width = width;
        vitals.fieldHeight = height;
        vitals.fieldCount = 1;
        state.exportSetting = &setting;
        state.duration = frames;
        state.timeScale = 25000;
        strategy.reset(NewQTVideoExpConsumerStrategy(state, FourCC("raw "),
                                                     ExactEditRateToFixed(ER_25), vitals,
                                                     kVideoFormat_Other, nullptr));
        NUXPtr<QTWrapper::IQTExportManager> given = hold.manager;
        strategy->SetQTExportManager(given);
        consumer.reset(GenVideoExpConsumer::New(NewTrackLabel(1, 1), vitals, strategy.get(),
                                                false, false, nullptr));
        state.videoConsumer = consumer.get();
        list = {consumer.get(), nullptr};
        play = APlayContext::New(nullptr, list.data(), 1.0);
        play->SetTrackGroup(seq);
        play->SetPlayRange(0, frames, 0x100400, 100);
    }
    ~RenderedQTPlay() {
        for (APlayContext*& p : state.players) p = nullptr;
        if (play != nullptr) play->Dispose();
        consumer.reset();
        strategy.reset();
    }

    // Steps until the strategy has filled the track buffer; its data size.
    int32_t NextFrame() {
        for (int i = 0; i < 1000 && state.GetDataSize(strategy->GetTrackID()) == 0; ++i) {
            if (play->Step() == APlayContext::kPlayEnded) break;
        }
        return strategy->GetTrackID() < 0 ? 0 : state.GetDataSize(strategy->GetTrackID());
    }
    const char* Buffer() { return state.GetBuffer(strategy->GetTrackID()); }
    uint32_t SourceId() const { return qelsim::GetSourceId(SequenceBuilder::MediaOf(media)); }

    QTManagerHold hold;
    QTExportState state;
    AComposition* media = nullptr;
    Sequence seq;
    videoVitals_t vitals;
    std::unique_ptr<QTVideoExpConsumerStrategy> strategy;
    qelsim::Owned<GenVideoExpConsumer> consumer;
    std::vector<AConsumer*> list;
    APlayContext* play = nullptr;
};

}  // namespace qeltest
