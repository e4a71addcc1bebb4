/*
 * Computes a min, mid and max level for each video frame of a Dolby Vision analysis and stores
 * them in the analysis player's results. PreLoad prepares the analyzer, frame rate and executor,
 * ProcessSample wraps each frame in a reference-counted task, and PostOp waits for the tasks
 * before dropping the analyzer. A task's Execute does the measuring and storing; its Complete
 * marks the frame ended, restarts the tasks that waited for it and wakes the play. Tasks keep a
 * plain pointer to their strategy and meet in its mutex-guarded book, so the strategy, its
 * analyzer and the book must stay until the book counts no tasks.
 */
#include "ImportExport/DolbyVisionExport/DolbyVisionExportStrategy.h"

#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "core/Assert.h"
#include "core/Console.h"
#include "core/CoreEvents.h"
#include "core/DeferredTask.h"
#include "core/FourCC.h"
#include "core/Progress.h"
#include "core/XError.h"
#include "engine/APlayContext.h"
#include "engine/DolbyVisionAnalysis.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/NVSVideoSample.h"
#include "engine/PlayThing.h"
#include "ftf/FTF.h"

#include "ImportExport/DolbyVisionExport/DolbyVisionL1Analyzer.h"

namespace {

// Read by both CheckComponentFormat and GetPreferredBitDepth, so that the two agree on whether
// float is wanted.
constexpr const char* kFloatToggle = "/Tessary/ComponentFormatFloat";
constexpr int32_t kLogCategory = 13;
// A frame waiting for its predecessor is re-queued when that one ends; more
// than this many times means the predecessor never ends, and the frame ends
// without a result.
constexpr int32_t kMaxRequeues = 2;

// Member calls bind tighter than the unary plus, so the parameters are attached before the plus
// raises the error. Callers rely on this never returning: some have no return statement after it.
[[noreturn]] void RaiseUnable(const char* method, const char* action, int32_t value) {
    +XError("CORE_UNABLE_TO_DO")
         .AddParam("str className", "DolbyVisionExportStrategy")
         .AddParam("str methodName", method)
         .AddParam("str preventedAction", action)
         .AddParam("int32 unableValue", value);
}

}  // namespace

class DolbyVisionDeferredTask;

// What a strategy's tasks share beyond the strategy's fields: the frames that
// have ended (stored, failed or cancelled), frames parked until their
// predecessor ends, and the count of tasks alive.
class DolbyVisionTaskBook {
public:
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_ended.clear();
    }
    // True says only that the frame is finished, not that it has a result; failed and cancelled
    // frames count too.
    bool HasEnded(int32_t sample) const {
        std::lock_guard lock(m_mutex);
        return m_ended.count(sample) != 0;
    }
    // Parks the task until `predecessor` ends; false (nothing parked) when it
    // already has.
    bool ParkUntilEnded(int32_t predecessor, DolbyVisionDeferredTask* task) {
        std::lock_guard lock(m_mutex);
        // The test and the parking share one lock. If the predecessor could end between them, its
        // End would miss this task, which would then stay parked with nobody left to restart it.
        if (m_ended.count(predecessor) != 0) return false;
        m_parked.emplace(predecessor, task);
        return true;
    }
    // Marks the frame ended; answers the tasks parked on it.
    std::vector<DolbyVisionDeferredTask*> End(int32_t sample) {
        // Marking the frame and collecting its waiters under one lock is the other half of
        // ParkUntilEnded: a task is either in this list or is told that the frame has ended. The
        // entries are erased so that no task is restarted twice. The caller restarts them after
        // the lock is released.
        std::lock_guard lock(m_mutex);
        m_ended.insert(sample);
        std::vector<DolbyVisionDeferredTask*> waiting;
        const auto [first, last] = m_parked.equal_range(sample);
        for (auto it = first; it != last; ++it) waiting.push_back(it->second);
        m_parked.erase(first, last);
        return waiting;
    }
    void TaskMade() {
        std::lock_guard lock(m_mutex);
        ++m_alive;
    }
    void TaskGone() {
        {
            std::lock_guard lock(m_mutex);
            --m_alive;
        }
        m_changed.notify_all();
    }
    // Returns at once when no task is alive. Parked tasks count as alive, so this also waits for
    // frames that are themselves waiting for a predecessor.
    void WaitUntilNoTasks() const {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_alive == 0; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Holds one entry per ended frame and grows through a play until Clear; marking the same frame
    // twice changes nothing.
    std::set<int32_t> m_ended;
    // Keyed by the predecessor's global index, not by the parked task's own. The pointers are not
    // owned: a parked task keeps itself alive by not having given up its reference.
    std::multimap<int32_t, DolbyVisionDeferredTask*> m_parked;
    int32_t m_alive = 0;
};

// One frame's work. It may pass through Execute and Complete several times while it waits for its
// predecessor, and it holds its sample reference and its place in the book's count until the final
// Complete.
class DolbyVisionDeferredTask : public QELDeferredTask {
public:
    DolbyVisionDeferredTask(DolbyVisionExportStrategy* strategy, NVS::AVideoSample* inputSample,
                            const VELK::SampleRequest& request, int32_t samplesAlreadyRead,
                            int32_t samplesToRead)
        : mp_strategy(strategy),
          mpInputNVS(inputSample),
          m_request(request),
          m_samplesAlreadyRead(samplesAlreadyRead),
          m_samplesToRead(samplesToRead) {
        FTL_ASSERT(mpInputNVS != nullptr);
        mpInputNVS->AddRef();
        // Counted before any executor can see the task, so that WaitForTasks cannot miss one that
        // is queued but not yet started.
        mp_strategy->mp_book->TaskMade();
    }

    bool Execute() override;
    int32_t Complete() override;

private:
    int32_t GlobalSample() const {
        // With a base of 100, request index 5 is global sample 105. IsSampleRequestInProgress uses
        // the same sum; if they differed, it would ask about another frame.
        return mp_strategy->mpAnalysisPlayer->mBaseSampleIndex + m_request.sampleIndex;
    }
    // A request of priority 1 is stored as measured, without looking for a predecessor, which
    // gives the filter its starting point.
    bool Filtered() const { return mp_strategy->m_dynamicInterpolation && m_request.priority != 1; }
    void Requeue();

    DolbyVisionExportStrategy* mp_strategy;
    NVS::AVideoSample* mpInputNVS;
    VELK::SampleRequest m_request;
    int32_t m_samplesAlreadyRead;
    int32_t m_samplesToRead;
    // Carries Execute's reason for returning false over to Complete, which must tell a frame that
    // waits from one that failed.
    bool m_waitsForPredecessor = false;
    int32_t m_requeues = 0;
};

bool DolbyVisionDeferredTask::Execute() {
    m_waitsForPredecessor = false;
    const DolbyVisionExportStrategy& s = *mp_strategy;
    if (!s.mpAnalyzer) RaiseUnable("Execute", "Analyse a frame before PreLoad", 0);
    const NVS::UncompressedFormat* uncFrmt = mpInputNVS->GetUncompressedFormat(1);
    FTL_ASSERT(uncFrmt != nullptr);
    if (uncFrmt == nullptr) RaiseUnable("Execute", "Analyse a compressed frame", 0);

    const std::shared_ptr<DolbyVision::AnalysisResults> results =
        s.mpAnalysisPlayer->GetAnalysisResults();
    const int32_t g = GlobalSample();
    LogCoreEvent(kLogCategory, 5,
                 "DolbyVisionDeferredTask::Execute::ProcessSample globalSample %d "
                 "samplesAlreadyRead %d, samplesToRead %d, playRate %g",
                 g, m_samplesAlreadyRead, m_samplesToRead, s.m_fps);
    L1Values previous;
    bool hasPrevious = false;
    if (Filtered()) {
        // The predecessor stores its result before it ends: asked in this
        // order, an ended predecessor without a stored result has none (it
        // failed or was cancelled), whereas a result looked for first could
        // be stored just before the end is seen.
        const bool predecessorEnded = s.mp_book->HasEnded(g - 1);
        // This is the stored value, already filtered if the predecessor was. With frame 10 stored
        // as measured, frame 11 is filtered against 10 and frame 12 against the filtered 11, so
        // each result carries the earlier ones along.
        hasPrevious = results->GetResult(g - 1, previous.min, previous.mid, previous.max);
        if (!hasPrevious && !predecessorEnded) {
            // The predecessor is still on its way (asynchronous mode), or
            // never came: nothing is stored for this frame now. Asked before
            // the frame is converted, so that a frame put back costs nothing.
            m_waitsForPredecessor = !s.m_synchronous;
            // In synchronous mode the flag stays false, so Complete ends the frame without a
            // result. If frame 20 comes before 19 has ended, 20 stores nothing; frame 21 then
            // finds 20 ended without a result and is stored unfiltered.
            return false;
        }
        if (!hasPrevious) {
            LogCoreEvent(kLogCategory, 1,
                         "DolbyVisionDeferredTask::Execute: globalSample %d has no result; "
                         "globalSample %d analysed without the filter",
                         g - 1, g);
        }
    }
    const L1Values frame = s.mpAnalyzer->AnalyzeSample(*mpInputNVS, *uncFrmt);
    const L1Values v = hasPrevious ? s.mpAnalyzer->Filter(frame, previous) : frame;
    // Must happen before Complete marks the frame ended, because a successor that sees the end
    // without a result goes on unfiltered.
    results->AddResult(g, v.min, v.mid, v.max);
    LogCoreEvent(kLogCategory, 5,
                 "DolbyVisionDeferredTask::Execute::ProcessSample globalSample %d min: %g, "
                 "mid: %g, max: %g",
                 g, v.min, v.mid, v.max);
    return true;
}

void DolbyVisionDeferredTask::Requeue() {
    // Counted before the hand-over, since the executor may run the task on another thread as soon
    // as it has it.
    ++m_requeues;
    mp_strategy->mp_executor->ExecuteTask(
        this, m_request.priority, mp_strategy->mp_playContext->GetDeferredTaskSession(), nullptr);
}

// Either puts the task back, returning 1 and keeping its reference, or ends the frame for good.
// Example: frame 7 finds 6 unfinished and is parked under 6; when 6 completes, End(6) hands back
// 7, which is requeued and now finds 6's result. It must also run after an Execute that returned
// false, or a waiting frame would never be parked.
int32_t DolbyVisionDeferredTask::Complete() {
    DolbyVisionTaskBook& book = *mp_strategy->mp_book;
    const int32_t g = GlobalSample();
    if (m_waitsForPredecessor && m_requeues < kMaxRequeues) {
        // Cleared before parking, because afterwards another thread may already be running the
        // task. It also means that a requeued task completed without another Execute ends instead
        // of parking again.
        m_waitsForPredecessor = false;
        // Once parked, the task belongs to the predecessor's Complete.
        if (book.ParkUntilEnded(g - 1, this)) return 1;
        // The predecessor ended after Execute looked, and its waiters have already been handed
        // out, so the task has to restart itself.
        Requeue();
        return 1;
    }
    if (m_waitsForPredecessor) {
        LogCoreEvent(kLogCategory, 1,
                     "DolbyVisionDeferredTask::Complete: globalSample %d ends without a result: "
                     "globalSample %d did not end",
                     g, g - 1);
    }
    // Comes before the wake-up below, so that a woken play asking IsSampleRequestInProgress
    // already sees this frame as finished. Failed frames pass here too, which keeps their
    // successors from waiting for good.
    for (DolbyVisionDeferredTask* next : book.End(g)) next->Requeue();
    APlayContext* play = mp_strategy->mp_playContext;
    if (play != nullptr) play->Wakeup();
    mpInputNVS->Release();
    mpInputNVS = nullptr;
    // The strategy may go once this task is no longer counted.
    book.TaskGone();
    return DecRef(__FILE__, __LINE__, "DolbyVisionDeferredTask::Complete");
}

std::atomic<bool> DolbyVisionExportStrategy::sCanUseAsyncExecution{true};

bool DolbyVisionExportStrategy::GetUseAsyncExecution() { return sCanUseAsyncExecution.load(); }
void DolbyVisionExportStrategy::SetUseAsyncExecution(bool use) { sCanUseAsyncExecution = use; }

// The execution mode is read from the shared switch once, so a strategy never changes mode with
// tasks in flight. A null text cannot initialise a std::string, hence the separate flag that
// remembers it.
DolbyVisionExportStrategy::DolbyVisionExportStrategy(IExportSetting* setting,
                                                     const char* progressText)
    : VideoExportStrategy(setting, FourCC("BGRA")),
      m_hasProgressText(progressText != nullptr),
      m_progressText(progressText != nullptr ? progressText : ""),
      m_synchronous(!sCanUseAsyncExecution.load()),
      mp_book(std::make_unique<DolbyVisionTaskBook>()) {
    dprintf1("%s",
             "TO DO: Analysis must be done on PQ data in the color space of the Master Display.  "
             "Neither of those things are being done yet.\n");
}

// The player, play context and executor are shared pointers to objects owned elsewhere, while the
// book is new: the other strategy's tasks point to that strategy and report to its book.
DolbyVisionExportStrategy::DolbyVisionExportStrategy(const DolbyVisionExportStrategy& other)
    : VideoExportStrategy(other),
      mp_player(other.mp_player),
      mp_playContext(other.mp_playContext),
      mp_executor(other.mp_executor),
      mpAnalyzer(other.mpAnalyzer ? std::make_unique<DolbyVisionL1Analyzer>(*other.mpAnalyzer)
                                  : nullptr),
      mpAnalysisPlayer(other.mpAnalysisPlayer),
      m_hasProgressText(other.m_hasProgressText),
      m_progressText(other.m_progressText),
      m_synchronous(other.m_synchronous),
      m_dynamicInterpolation(other.m_dynamicInterpolation),
      m_fps(other.m_fps),
      mp_book(std::make_unique<DolbyVisionTaskBook>()) {}

// The book is not assigned, because it counts this object's own tasks and not those of the other
// strategy.
DolbyVisionExportStrategy& DolbyVisionExportStrategy::operator=(
    const DolbyVisionExportStrategy& other) {
    if (this == &other) return *this;
    // The analyzer about to be replaced may still serve tasks.
    WaitForTasks();
    VideoExportStrategy::operator=(other);
    mp_player = other.mp_player;
    mp_playContext = other.mp_playContext;
    mp_executor = other.mp_executor;
    mpAnalyzer =
        other.mpAnalyzer ? std::make_unique<DolbyVisionL1Analyzer>(*other.mpAnalyzer) : nullptr;
    mpAnalysisPlayer = other.mpAnalysisPlayer;
    m_hasProgressText = other.m_hasProgressText;
    m_progressText = other.m_progressText;
    m_synchronous = other.m_synchronous;
    m_dynamicInterpolation = other.m_dynamicInterpolation;
    m_fps = other.m_fps;
    return *this;
}

// The wait runs before any member is destroyed, while the analyzer and the book that running tasks
// use still exist.
DolbyVisionExportStrategy::~DolbyVisionExportStrategy() { WaitForTasks(); }

// Must not be called from a task's own Execute or Complete: that task is still counted, so the
// wait would not end.
void DolbyVisionExportStrategy::WaitForTasks() const { mp_book->WaitUntilNoTasks(); }

std::string DolbyVisionExportStrategy::GetAnalysisColorSpace() const {
    if (mpAnalysisPlayer != nullptr && mpAnalysisPlayer->mProtocolSelector != 0) return "";
    RaiseUnable("GetAnalysisColorSpace",
                "Perform L1 analysis using Dolby Vision protocol version prior to 4", 0);
}

std::string DolbyVisionExportStrategy::GetAnalysisEOTF() const {
    if (mpAnalysisPlayer != nullptr && mpAnalysisPlayer->mProtocolSelector != 0) return "";
    RaiseUnable("GetAnalysisEOTF",
                "Perform L1 analysis using Dolby Vision protocol version prior to 4", 0);
}

// Has to run before the first ProcessSample and may run again for another play. It raises an error
// if the player is not an analysis player, the frame rate is unusable or no executor can be found.
void DolbyVisionExportStrategy::PreLoad(APlayer* player, const videoVitals_t&, const VideoInfo_t&) {
    FTL_ASSERT(player != nullptr);
    if (player == nullptr) RaiseUnable("PreLoad", "Analyse without a player", 0);
    auto* analysisPlayer = dynamic_cast<DolbyVision::AnalysisPlayer*>(player);
    FTL_ASSERT(analysisPlayer != nullptr);
    if (analysisPlayer == nullptr) RaiseUnable("PreLoad", "Analyse without an analysis player", 0);
    // A second play replaces the analyzer: the first play's tasks end first.
    WaitForTasks();
    mpAnalysisPlayer = analysisPlayer;
    mp_player = player;
    mp_playContext = dynamic_cast<APlayContext*>(player);

    // Selector 1 gives version 4 and any other value gives 2. Selector 0 gets no further than the
    // two calls below, unless a derived class overrides them.
    const int version = mpAnalysisPlayer->mProtocolSelector == 1 ? 4 : 2;
    std::string eotf = GetAnalysisEOTF();
    std::string colourSpace = GetAnalysisColorSpace();
    mpAnalyzer =
        std::make_unique<DolbyVisionL1Analyzer>(version, std::move(colourSpace), std::move(eotf));
    FTL_ASSERT((mpAnalyzer) != 0);
    // Results and ended frames are cleared together, once the old tasks are gone. If frame 12 of
    // an earlier play were still marked ended, the new frame 12 would be reported as finished
    // before its analysis, and frame 13 would not wait for it.
    mpAnalysisPlayer->GetAnalysisResults()->Reset();
    mp_book->Clear();

    const GenVideoExpConsumer::Rational fps_rational = mp_exportConsumer != nullptr
                                                           ? mp_exportConsumer->GetFrameRate()
                                                           : GenVideoExpConsumer::Rational{0, 0};
    FTL_ASSERT(fps_rational.GetDen() != 0);
    // Converted to double before dividing: 30000/1001 gives about 29.97, where integer division
    // would give 29. A missing consumer or a zero denominator becomes 0.0, which the check below
    // rejects.
    const double fps = fps_rational.GetDen() != 0
                           ? double(fps_rational.GetNum()) / double(fps_rational.GetDen())
                           : 0.0;
    // The temporal filter divides by the rate.
    if (!(fps > 0) || !std::isfinite(fps)) {
        +XError("CORE_INVALID_VALUE")
             .AddParam("str className", "DolbyVisionExportStrategy")
             .AddParam("str methodName", "PreLoad")
             .AddParam("str valName", "fps")
             .AddParam("int32 val", fps_rational.GetNum());
    }
    m_fps = fps;
    mpAnalyzer->SetFrameRate(m_fps);

    if (mp_executor == nullptr) {
        mp_executor =
            mp_playContext != nullptr ? mp_playContext->GetDeferredTaskExecutor() : nullptr;
        // Raised in synchronous mode as well, although that mode runs its tasks without the
        // executor.
        if (mp_executor == nullptr) {
            +XError(
                "DolbyVisionExportStrategy::ExecuteRequest Unable To Construct "
                "DeferredTaskExecutor");
        }
    }
}

void DolbyVisionExportStrategy::PostOp() {
    // Execute uses the analyzer, so the reset has to wait for the last task. The results stay with
    // the analysis player.
    WaitForTasks();
    mpAnalyzer.reset();
}

// The first format that the upstream accepts wins, so the order of the tries is the order of
// preference. Each try passes the address of its own variable, so a value written there cannot
// affect the next one.
bool DolbyVisionExportStrategy::CheckComponentFormat(PlayThing* upstream) {
    if (FTF_GetToggle(kFloatToggle)) {
        uint32_t value = 32;
        if (upstream->CanUProduce(QEL::kAttrComponentFormat, &value)) return true;
    }
    for (uint32_t value : {16u, 1u}) {
        if (upstream->CanUProduce(QEL::kAttrComponentFormat, &value)) return true;
    }
    return false;
}

int32_t DolbyVisionExportStrategy::GetPreferredBitDepth() {
    return FTF_GetToggle(kFloatToggle) ? 32 : 10;
}

// Without a request there is no sample index to store a result under, so this overload does no
// analysis.
void DolbyVisionExportStrategy::ProcessSample(char*, const videoVitals_t&, const VideoInfo_t&,
                                              int32_t, int32_t, NVS::AVideoSample*) {
    // Frames come with their request only.
    if (__FtlAssertFailed("FALSE", __FILE__, __LINE__)) std::abort();
}

void DolbyVisionExportStrategy::ProcessSample(char*, const videoVitals_t&, const VideoInfo_t&,
                                              int32_t samplesAlreadyRead, int32_t samplesToRead,
                                              NVS::AVideoSample* inputSample,
                                              const VELK::SampleRequest& request) {
    FTL_ASSERT(samplesToRead > 0);
    FTL_ASSERT(inputSample != nullptr);
    if (samplesToRead <= 0 || inputSample == nullptr) {
        RaiseUnable("ProcessSample", "Analyse a frame without a sample", samplesToRead);
    }
    // Checked before the task exists, because Complete needs the player to work out the global
    // index even when Execute fails. After PostOp the player is still set, and the missing
    // analyzer is caught in Execute instead.
    if (mpAnalysisPlayer == nullptr)
        RaiseUnable("ProcessSample", "Analyse a frame before PreLoad", 0);
    DolbyVisionDeferredTask* task = nullptr;
    try {
        task = new DolbyVisionDeferredTask(this, inputSample, request, samplesAlreadyRead,
                                           samplesToRead);
    } catch (const std::bad_alloc&) {
        +XError("DolbyVisionExportStrategy::ProcessSample Unable To Create Deferred Task");
    }
    if (m_synchronous) {
        // Complete also when Execute raises: it gives back the sample and the task.
        struct Completer {
            DolbyVisionDeferredTask* task;
            // Runs at the end of the enclosing block, so the frame has ended before the progress
            // is shown.
            ~Completer() { task->Complete(); }
        } completer{task};
        if (!task->Execute()) {
            LogCoreEvent(kLogCategory, 1, "%s",
                         "DolbyVisionExportStrategy::ProcessSample: Synchronous Execution did not "
                         "succeed");
        }
    } else {
        // The task may finish and be gone on another thread before this call returns, so nothing
        // below touches it.
        mp_executor->ExecuteTask(task, request.priority, mp_playContext->GetDeferredTaskSession(),
                                 nullptr);
    }
    if (m_hasProgressText) {
        // In asynchronous mode this counts frames handed over, not frames finished.
        DisplayTherm(m_progressText.c_str(), samplesAlreadyRead, samplesToRead, true);
    }
}

bool DolbyVisionExportStrategy::IsSampleRequestInProgress(const VELK::SampleRequest& request) {
    if (m_synchronous || mpAnalysisPlayer == nullptr) return false;
    const int32_t g = mpAnalysisPlayer->mBaseSampleIndex + request.sampleIndex;
    double min, mid, max;
    // Either a stored result or an ended frame settles the answer, so the order that matters in
    // Execute does not matter here. The second test is needed for frames that ended without a
    // result, which would otherwise look in progress for ever.
    if (mpAnalysisPlayer->GetAnalysisResults()->GetResult(g, min, mid, max)) return false;
    return !mp_book->HasEnded(g);
}
