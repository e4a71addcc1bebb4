// The video strategy of the Windows Media export: the layout it asks for and
// the frames it cannot make.

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "engine/PlayThing.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Wm.h"

#include "ImportExport/WMExport/WMExportImpl.h"
#include "ImportExport/WMExport/WMVideoExpConsumerStrategy.h"
#include "ImportExport/common/ExportCommon.h"
#include "WMExportRun.h"

namespace {

// A play thing that answers one frame layout.
class LayoutThing : public PlayThing {
public:
    explicit LayoutThing(QEL::AttrFrameLayout answer) : m_answer(answer) {}
    bool CanUProduce(uint32_t attribute, void* value) override {
        if (attribute != QEL::kAttrFrameLayout) return false;
        *static_cast<QEL::AttrFrameLayout*>(value) = m_answer;
        return true;
    }

private:
    QEL::AttrFrameLayout m_answer;
};

TEST(WMVideoStrategy, AsksForSeparateFieldsWhereTheyWouldBeInterleaved) {
    IExportSetting setting;
    WMVideoExpConsumerStrategy strategy(&setting);
    struct Row {
        uint32_t answer;
        int32_t value;
        uint32_t code;
        int32_t expected;
    };
    for (const Row& r :
         {Row{FourCC("IFLD"), -1, FourCC("SPFD"), 0}, Row{FourCC("IFLD"), 3, FourCC("SPFD"), 3},
          Row{FourCC("SPFD"), -1, FourCC("SPFD"), -1},
          Row{FourCC("UDEF"), -1, FourCC("UDEF"), -1}}) {
        LayoutThing thing({r.answer, r.value, false});
        const QEL::AttrFrameLayout layout = strategy.GetRequiredFrameLayout(&thing);
        EXPECT_EQ(layout.code, r.code);
        EXPECT_EQ(layout.value, r.expected);
    }
    EXPECT_THROW(WMVideoExpConsumerStrategy::New({}, {}, nullptr, 0, nullptr), XError);
}

// Two fields of the raster a frame, and two tracks of tone.
qeltest::Sequence InterlacedSequence(int32_t frames) {
    qeltest::SequenceBuilder b(ER_29_97);
    b.SetRaster(wmtest::kWidth, wmtest::kHeight / 2, 2);
    b.Video(1).Clip(b.VideoMedia(frames + 10), 0, frames);
    b.Audio(1).Clip(b.AudioMedia(frames + 10), 0, frames);
    b.Audio(2).Clip(b.AudioMedia(frames + 10), 0, frames);
    return b.Build();
}

struct ImplDisposer {
    void operator()(WMExportImpl* impl) const { impl->Dispose(); }
};

// Two fields resized apart would be two pictures: without full frames an
// export that needs a resize of interlaced frames stops before it plays.
TEST(WMVideoStrategy, InterlacedResizeWithoutFullFramesStopsBeforeThePlay) {
    wmtest::UseProject(30000.0 / 1001, 2);
    wmtest::Run run;
    run.setting.SetInt("Video1WM_V_HeightIE", 120);
    qeltest::Sequence sequence = InterlacedSequence(run.frames);
    SetCachedExportSetting(&run.setting);
    SetNewAudioExportSetting(&run.audio);
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    file->SetPath(run.path.c_str());

    std::unique_ptr<WMExportImpl, ImplDisposer> impl(new WMExportImpl(nullptr, &run.setting));
    impl->ChooseProfile(nullptr);
    run.setting.SetFullFrame(false);
    qelsim::ScriptDialogAnswer(1);
    impl->ConfigureAndRun(sequence, file.get(), 0, run.frames, 0, videoVitals_t{}, nullptr);
    ASSERT_EQ(qelsim::Dialogs().size(), 1u);
    EXPECT_EQ(qelsim::Dialogs()[0].text, "WM_INTERLACED_RESIZE_NEEDS_FULL_FRAMES");
    EXPECT_TRUE(qelsim::EngineCallsStartingWith("APlayContext::New").empty());
    EXPECT_FALSE(run.FileExists());
    SetCachedExportSetting(nullptr);
    SetNewAudioExportSetting(nullptr);
}

// With full frames (what the export asks of its setting) the same sequence
// is resized whole.
TEST(WMVideoStrategy, InterlacedFramesAreResizedAsFullFrames) {
    wmtest::UseProject(30000.0 / 1001, 2);
    wmtest::Run run;
    run.setting.SetInt("Video1WM_V_HeightIE", 120);
    run.sequence = std::make_unique<qeltest::Sequence>(InterlacedSequence(run.frames));
    ASSERT_EQ(run.Export(), "");
    EXPECT_TRUE(qelsim::Dialogs().empty());
    for (const auto& s : qelsim::WmSamples()) {
        if (s.input == 1) {
            EXPECT_EQ(s.size, uint32_t(wmtest::kWidth) * 120 * 2);
        }
    }
}

}  // namespace
