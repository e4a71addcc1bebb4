#pragma once

// The threaded QuickTime movie export: binExportQT2 runs on a worker thread
// while the calling thread keeps the progress bar alive and carries the
// user's cancel to the worker. The two threads share one progress proxy.

#include <cstdint>
#include <memory>

#include "core/FileLocator.h"
#include "engine/ATrackGroup.h"
#include "engine/IExportProgress.h"
#include "engine/IExportSetting.h"
#include "engine/PrecomputeChooser.h"
#include "engine/VideoVitals.h"
#include "threads/Mutex.h"
#include "threads/ThreadSafeLong.h"
#include "unicode/unistr.h"

#include "ImportExport/QelExport.h"

class AudioProjectSetting;
class SequenceMonitorInterface;

// The progress the worker reports to: SetProgress reaches the caller's own
// progress at once (on the worker's thread) and is kept for the caller's
// progress bar; the caller's cancel raises the abort count, which IsAborted
// reads.
class CQTExportProgressCB : public IExportProgress {
public:
    explicit CQTExportProgressCB(IExportProgress* outer) : mp_outer(outer) {}

    bool IsAborted() override { return m_abortCount.Get() != 0; }
    void SetProgress(int64_t current, int64_t total) override;
    void SetMessage(const char16_t* message) override;

    icu::UnicodeString GetMessage();
    // Current and total, read together.
    void GetProgress(int64_t& current, int64_t& total);
    void Abort() { m_abortCount.Increment(); }

private:
    IExportProgress* mp_outer;
    Threads::ThreadSafeLong m_abortCount{0};
    Threads::TSLockMechanism m_lock;
    icu::UnicodeString m_message;
    int64_t m_current = 0;
    int64_t m_total = 0;
};

// Current and total of a 64-bit progress as 32-bit values of the same ratio.
void ScaleProgressTo32Bits(int64_t current, int64_t total, int32_t& current32, int32_t& total32);

// Arguments as for binExportQT2. Raises the worker's error on the calling
// thread with its text, "BASE_USER_ABORT" after a cancel, and
// "CORE_UNABLE_TO_DO" when no worker thread can be made. Whatever ends the
// call, the worker is told to stop and has ended before it returns.
QEL_EXPORT void binExportQT1(ATrackGroup* trackGroup, AFileLocator* const destination,
                             IExportSetting* setting, int32_t in, int32_t out,
                             unsigned char topVideoTrackOnly, const PrecomputeChooser* chooser,
                             IExportSetting* exportSettings, SequenceMonitorInterface* monitor,
                             AudioProjectSetting* audioProjectSetting, const videoVitals_t& vitals,
                             IExportProgress* progress);
