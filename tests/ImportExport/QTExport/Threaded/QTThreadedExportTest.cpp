/*
 * Exports a short sequence on a worker thread while the calling thread shows a progress bar, and
 * checks what the caller gets in each outcome: success, cancel, a failing bar, a failing worker,
 * and no worker at all. HandshakeProgress holds the worker until the bar has been shown, which
 * makes the thread timing repeatable. ExportCode turns the outcome into a string, empty for
 * success, and the tests then look for the movie on disk. A separate table checks how 64-bit
 * progress is reduced to 32 bits.
 */
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "engine/IExportSetting.h"
#include "engine/QTExportSetting.h"
#include "qelsim/Kit.h"
#include "qelsim/Progress.h"
#include "qelsim/Qt.h"

#include "ImportExport/QTExport/QTThreadedExport.h"
#include "ImportExport/common/ExportCommon.h"
#include "support/Probe.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"

namespace {

constexpr int32_t kFrames = 6;

// The caller's own progress. From its second report on, the worker waits
// until the caller's thread has shown the progress bar once, so that a cancel
// or a failure of the bar reaches a worker that is still exporting.
class HandshakeProgress : public IExportProgress {
public:
    bool IsAborted() override { return false; }
    void SetProgress(int64_t, int64_t total) override {
        EXPECT_NE(std::this_thread::get_id(), m_caller);  // reported on the worker
        // The first report returns at once and records nothing; totals is set from the second
        // report on, after the wait below.
        if (++m_reports < 2) return;
        // The limit turns a bar that never appears into a failed test after 20 seconds instead of
        // a hang.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (qelsim::CallCount("core", "DisplayTherm") == 0 &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
        totals = total;
    }
    std::atomic<int64_t> totals{0};

private:
    // Taken when the fixture is constructed, which happens on the test's own thread, the one that
    // later calls the export.
    std::thread::id m_caller = std::this_thread::get_id();
    std::atomic<int32_t> m_reports{0};
};

class Threaded : public ::testing::Test {
protected:
    void SetUp() override {
        qeltest::SequenceBuilder b(ER_25);
        b.SetRaster(32, 16, 1);
        // The clip starts 10 frames into its media and the media runs 26 frames, so the 6 exported
        // frames have material on both sides.
        b.Video(1).Clip(b.VideoMedia(kFrames + 20), 10, kFrames);
        b.Audio(1).Clip(b.AudioMedia(kFrames + 20), 10, kFrames);
        seq = b.Build();
        vitals = {16, 32, 0, kVideoFormat_Other, 1};
        setting.SetDestWidth(32);
        setting.SetDestHeight(16);
        setting.SetInt(IExportSetting::kKeyCodecFourChar, int32_t(FourCC("raw ")));
        setting.SetInt(IExportSetting::kKeyAudioSampleRate, 48000);
        setting.SetInt(IExportSetting::kKeyAudioSampleSize, 2);
        locator.reset(AFileLocator::New());
        locator->SetPath(path.c_str());
    }
    // The setting is a member of the fixture; a cached pointer to it must not outlast the test.
    void TearDown() override { SetCachedExportSetting(nullptr); }

    std::string ExportCode() {
        return qeltest::RaisedCode([&] {
            binExportQT1(seq, locator.get(), &setting, 0, kFrames, 0, nullptr, &setting, nullptr,
                         nullptr, vitals, &progress);
        });
    }

    // dir comes before path because path's initializer uses it, and members are initialized in the
    // order of their declaration.
    TempDir dir;
    std::string path = dir / "threaded.mov";
    qeltest::Sequence seq;
    QTExportSetting setting;
    videoVitals_t vitals;
    std::unique_ptr<AFileLocator> locator;
    HandshakeProgress progress;
};

TEST_F(Threaded, TheWorkerExportsWhileTheCallerShowsItsProgress) {
    EXPECT_EQ(ExportCode(), "");
    const auto probe = qeltest::ProbeMedia(path, {});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("video")->frameCount, kFrames);
    ASSERT_NE(probe.Stream("audio"), nullptr);
    const auto therms = qelsim::Therms();
    ASSERT_FALSE(therms.empty());
    EXPECT_GT(therms.front().total, 0);
    // The total is the frame count, 6, and it proves that at least two reports came from the
    // worker.
    EXPECT_EQ(progress.totals.load(), kFrames);
}

TEST_F(Threaded, ACancelInTheProgressBarStopsTheWorkerAndLeavesNoFile) {
    // The first showing of the bar answers cancel. The worker is still waiting in its progress
    // report then, so it has a movie under way that it must remove.
    qelsim::CancelThermAtCall(1);
    EXPECT_EQ(ExportCode(), "BASE_USER_ABORT");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Threaded, AFailingProgressBarIsRaisedAfterTheWorkerStopped) {
    // The bar raises a bare number, -2034, and the caller gets the general text for a serious
    // error.
    qelsim::PlanFault("core", "DisplayTherm", 1, qelsim::FaultAction::Raise(-2034));
    EXPECT_EQ(ExportCode(), "A serious error has occurred!\nIt is recommended that you restart the "
                            "application immediately.");
    // The worker saw the abort and took its partial movie with it.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The bar fails only once the worker has closed its movie: the worker
// finishes, yet the caller gets the error, so the movie must not stay.
TEST_F(Threaded, AProgressBarFailingAfterTheWorkerFinishedLeavesNoMovie) {
    // The two threads wait for each other in turn: the worker for the DisplayTherm count, this
    // observer for the worker's close. That works as long as the call is counted before the
    // observer is entered.
    qelsim::SetThermObserver([](const char*, int32_t, int32_t) -> bool {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (qelsim::CallCount(qelsim::kQtComponent, "CloseMovieStorage") == 0 &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
        throw int32_t(-2034);
    });
    EXPECT_EQ(ExportCode(), "A serious error has occurred!\nIt is recommended that you restart the "
                            "application immediately.");
    // Shows that a movie was closed at all; otherwise the missing file could also come from an
    // export that never got that far.
    EXPECT_GT(qelsim::CallCount(qelsim::kQtComponent, "CloseMovieStorage"), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Threaded, AWorkersErrorReachesTheCallerWithItsText) {
    // The error arises on the worker, so its text has to be carried over to the calling thread and
    // raised there.
    qelsim::PlanFault(qelsim::kQtComponent, "AddDataSource", 1, qelsim::FaultAction::Answer(-50));
    EXPECT_EQ(ExportCode(), "Movie export add data source FAILED!");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Threaded, AThreadThatCannotBeMadeIsAnError) {
    qelsim::PlanFault("threads", "Create", 1);
    EXPECT_EQ(ExportCode(), "CORE_UNABLE_TO_DO");
    EXPECT_FALSE(std::filesystem::exists(path));
    // No QuickTime call at all: when the thread can't be made, the export doesn't run on the
    // caller's thread instead.
    EXPECT_TRUE(qelsim::QtCalls().empty());
}

struct ScaleCase {
    int64_t current;
    int64_t total;
    int32_t current32;
    int32_t total32;
};

// Both numbers are shifted by the same amount until the total fits: 2^41 needs 11 bits, giving
// 2^30, and 2^40 becomes 2^29. The current value is also held between 0 and the total, so 12 of 10
// gives 10 and -3 gives 0. A total of 0 stays 0.
TEST(ScaleProgressTo32Bits, KeepsTheRatioOfProgressBeyondThirtyTwoBits) {
    for (const ScaleCase& c : {ScaleCase{5, 10, 5, 10}, ScaleCase{0, 0, 0, 0},
                               ScaleCase{int64_t(1) << 40, int64_t(1) << 41, 1 << 29, 1 << 30},
                               ScaleCase{INT64_MAX, INT64_MAX, INT32_MAX, INT32_MAX},
                               ScaleCase{12, 10, 10, 10}, ScaleCase{-3, 10, 0, 10}}) {
        // No expected value is -1, so an output that wasn't written fails the comparison.
        int32_t current = -1, total = -1;
        ScaleProgressTo32Bits(c.current, c.total, current, total);
        EXPECT_EQ(current, c.current32) << c.current << "/" << c.total;
        EXPECT_EQ(total, c.total32) << c.current << "/" << c.total;
    }
}

}  // namespace
