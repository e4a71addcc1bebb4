/*
 * Runs the movie export on a worker thread while the calling thread waits and shows its progress.
 * binExportQT1 packs the arguments into a thread body, starts it and stays in Follow until the
 * worker has ended. Progress travels from the worker to the caller through one proxy, under its
 * lock, and a cancel travels back through the same proxy as an abort count. The worker's error
 * returns as a thread message that the caller's wait raises again. After Follow the order is
 * fixed: join, drain the queue, then remove an unwanted movie.
 */
#include "ImportExport/QTExport/QTThreadedExport.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "core/ProgressUTF16.h"
#include "core/XError.h"
#include "engine/APlayContext.h"
#include "threads/ThreadControl.h"

#include "ImportExport/QTExport/QTExportDriver.h"
#include "base/ErrorBoundary.h"

namespace {

constexpr const char* kThreadName = "CQTExportWorkingThreadBody";
constexpr int32_t kWaitMicroseconds = -100000;
constexpr uint32_t kRefreshTicks = 42;

// The worker's body: binExportQT2 with the caller's arguments and the shared
// proxy as its progress. Every copy refers to the one proxy.
class CQTExportWorkingThreadBody : public Threads::Body {
public:
    // The pointers are borrowed, so the objects behind them must outlive the worker; the join in
    // binExportQT1 sees to that. The vitals are held by value.
    struct Args {
        ATrackGroup* trackGroup;
        AFileLocator* destination;
        IExportSetting* setting;
        int32_t in;
        int32_t out;
        unsigned char topVideoTrackOnly;
        const PrecomputeChooser* chooser;
        IExportSetting* exportSettings;
        SequenceMonitorInterface* monitor;
        AudioProjectSetting* audioProjectSetting;
        videoVitals_t vitals;
    };

    CQTExportWorkingThreadBody(const Args& args, std::shared_ptr<CQTExportProgressCB> proxy)
        : m_args(args), mp_proxy(std::move(proxy)),
          mp_completed(std::make_shared<std::atomic<bool>>(false)) {}

    void Run() override {
        const Args& a = m_args;
        // The error is held back rather than let through, so that the mapper cache is purged after
        // a failed export as well as after a good one.
        const XError kept = QEL_GUARD([&] {
            binExportQT2(a.trackGroup, a.destination, a.setting, a.in, a.out, a.topVideoTrackOnly,
                         a.chooser, a.exportSettings, a.monitor, a.audioProjectSetting, a.vitals,
                         mp_proxy.get());
        });
        // Set before the purge: should the purge raise, the caller still learns that a movie was
        // written and can delete it.
        if (kept.IsEmpty()) mp_completed->store(true);
        const StSetCurrentException current(kept);
        APlayContext::PurgeMapperCache();
        if (!kept.IsEmpty()) xraisexerror(kept);
    }
    // The copy shares the proxy and the completion flag through their shared pointers, so what a
    // clone reports is visible in the body that binExportQT1 keeps.
    std::unique_ptr<Threads::Body> Clone() const override {
        return std::make_unique<CQTExportWorkingThreadBody>(*this);
    }

    CQTExportProgressCB& Proxy() const { return *mp_proxy; }
    // Whether binExportQT2 returned without an error: the movie is written.
    bool Completed() const { return mp_completed->load(); }

private:
    Args m_args;
    std::shared_ptr<CQTExportProgressCB> mp_proxy;
    std::shared_ptr<std::atomic<bool>> mp_completed;
};

Threads::ThreadPtr StartExportThread(const CQTExportWorkingThreadBody& body) {
    return Threads::ThreadControl::Create(body, kThreadName, 1);
}

Threads::ThreadControl* CurrentThread() {
    return Threads::ThreadControl::Self(nullptr, Threads::kThreadDefaultOptions);
}

// The worker's messages still queued for the calling thread, taken; their
// errors are the worker's answer to a stop the caller asked for, or an error
// the caller already has.
void DrainMessages() {
    for (;;) {
        bool taken = false;
        QEL_GUARD([&] {
            taken = Threads::WaitForThreadMessageXError(nullptr, 0, nullptr, 0, nullptr);
        });
        if (!taken) return;
    }
}

// Step 3: wait for the worker's end, showing its progress meanwhile.
void Follow(Threads::ThreadControl& thread, CQTExportProgressCB& proxy) {
    uint32_t last = 0;
    for (;;) {
        Threads::WaitForThreadMessageXError(nullptr, kWaitMicroseconds, nullptr, 0, nullptr);
        // Both conditions are needed: an ended worker may have left its error in the queue, and
        // returning before that message is taken would pass a failed export off as a success.
        if (thread.GetState() == Threads::kThreadEnded &&
            CurrentThread()->PendingMessageCount() == 0) {
            return;
        }
        // The wait can return early for a message, so elapsed ticks, not loop rounds, limit how
        // often the bar is redrawn.
        if (NvGetTicks() - last <= kRefreshTicks) continue;
        int64_t current = 0, total = 0;
        proxy.GetProgress(current, total);
        if (total != 0) {
            auto show = [&] {
                int32_t current32 = 0;
                int32_t total32 = 0;
                ScaleProgressTo32Bits(current, total, current32, total32);
                const icu::UnicodeString message = proxy.GetMessage();
                // getBuffer does not promise a terminating null, so the text is copied by length
                // into a string whose c_str does.
                const std::u16string text(message.getBuffer(), size_t(message.length()));
                if (DisplayThermUTF16(text.c_str(), current32, total32, true)) proxy.Abort();
            };
            const XError shown = QEL_GUARD(show);
            if (!shown.IsEmpty()) {
                proxy.Abort();
                // A user abort raised by the display counts as a cancel: the loop goes on until
                // the worker has stopped. Other errors leave Follow at once, and binExportQT1 then
                // joins the worker.
                if (!shown.FindCode("BASE_USER_ABORT")) xraisexerror(shown);
            }
        }
        last = NvGetTicks();
    }
}

}  // namespace

void CQTExportProgressCB::SetProgress(int64_t current, int64_t total) {
    // Called before the lock is taken, so a slow outer progress does not hold up GetProgress on
    // the calling thread.
    if (mp_outer != nullptr) mp_outer->SetProgress(current, total);
    const Threads::MutexTenure hold(m_lock);
    m_current = current;
    m_total = total;
}

void CQTExportProgressCB::SetMessage(const char16_t* message) {
    const Threads::MutexTenure hold(m_lock);
    m_message = message != nullptr ? icu::UnicodeString(message) : icu::UnicodeString();
}

icu::UnicodeString CQTExportProgressCB::GetMessage() {
    const Threads::MutexTenure hold(m_lock);
    return m_message;
}

void CQTExportProgressCB::GetProgress(int64_t& current, int64_t& total) {
    const Threads::MutexTenure hold(m_lock);
    current = m_current;
    total = m_total;
}

void ScaleProgressTo32Bits(int64_t current, int64_t total, int32_t& current32, int32_t& total32) {
    if (total < 0) total = 0;
    // Needs the total already raised to at least 0, because clamp requires an upper bound not
    // below the lower one.
    current = std::clamp<int64_t>(current, 0, total);
    // Halving both keeps the ratio up to rounding: 3000000000 of 6000000000 becomes 1500000000 of
    // 3000000000, then 750000000 of 1500000000, which fits. As current never exceeds total, it
    // fits too.
    while (total > INT32_MAX) {
        total >>= 1;
        current >>= 1;
    }
    current32 = static_cast<int32_t>(current);
    total32 = static_cast<int32_t>(total);
}

void binExportQT1(ATrackGroup* trackGroup, AFileLocator* const destination,
                  IExportSetting* setting, int32_t in, int32_t out,
                  unsigned char topVideoTrackOnly, const PrecomputeChooser* chooser,
                  IExportSetting* exportSettings, SequenceMonitorInterface* monitor,
                  AudioProjectSetting* audioProjectSetting, const videoVitals_t& vitals,
                  IExportProgress* progress) {
    CQTExportWorkingThreadBody body(
        {trackGroup, destination, setting, in, out, topVideoTrackOnly, chooser, exportSettings,
         monitor, audioProjectSetting, vitals},
        std::make_shared<CQTExportProgressCB>(progress));
    body.SetPostsMessages(true);
    Threads::ThreadPtr thread = StartExportThread(body);
    if (!thread) {
        +XError("CORE_UNABLE_TO_DO")
             .AddParam("str className", "QuickTimeExport")
             .AddParam("str methodName", "binExportQT1")
             .AddParam("str preventedAction", "start the export thread")
             .AddParam("int32 unableValue", 0);
    }
    const XError kept = QEL_GUARD([&] { Follow(*thread, body.Proxy()); });
    // Every way out: the worker stops at its next poll and has ended before
    // the caller's objects go.
    if (!kept.IsEmpty()) body.Proxy().Abort();
    thread->Join();
    thread.reset();
    // Messages left behind would otherwise surface in this thread's next, unrelated wait. Only
    // after the join can the worker post no more.
    DrainMessages();
    if (kept.IsEmpty()) return;
    // The worker may have finished the movie before it saw the stop: the
    // caller gets an error, so the movie goes too.
    if (body.Completed() && destination != nullptr) {
        // The guard's result is dropped on purpose, so that a failed delete does not replace the
        // error that ended the export.
        QEL_GUARD([&] {
            if (destination->Exists()) destination->Delete();
        });
    }
    xraisexerror(kept);
}
