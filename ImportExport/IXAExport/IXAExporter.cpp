/*
 * Drives media export session by session: the exporter object passes the host's settings to its
 * driver, and the driver takes one write session at a time through preparation, flattening, track
 * export and finishing. A step that declines leaves the session not completed, while a failure is
 * raised and caught by the guard in RunWriteback. FinishSession runs in both cases, and either
 * completes the session or aborts its write. The steps share the current session, so they work
 * only between its move out of the list and its destruction in FinishSession.
 */
#include "ImportExport/IXAExport/IXAExporter.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/Assert.h"
#include "core/Console.h"
#include "core/CoreEvents.h"
#include "core/Progress.h"
#include "core/Translate.h"
#include "engine/IExportProgress.h"
#include "ixa/IXAManager.h"
#include "ixa/IXASampleConsumer.h"
#include "nux/NUXPluginHost.h"

#include "ImportExport/IXAExport/IXAExportMedia.h"
#include "ImportExport/IXAExport/IXAExportProgress.h"
#include "ImportExport/IXAExport/IXAExporterImpl.h"
#include "ImportExport/IXAExport/IXAMessages.h"
#include "ImportExport/IXAExport/WriterSettings.h"
#include "base/ErrorBoundary.h"
#include "base/LogicAssert.h"
#include "ixautil/IXAUtilLib.h"

namespace {

constexpr const char* kUnableToOpenForWriting = "Unable to open file for writing.";
constexpr const char* kExportFailedSeeConsole =
    "IXA Export failed. Check console window for more information.";
constexpr const char* kFailedToExportTrack =
    "IXA_Exporter - Failed to export track. Check console window or log file for more "
    "information.";
constexpr const char* kInsertEditFailed =
    "Insert edit export failed. File is not supported for insert edit.";
constexpr const char* kFailedToFinishWrite =
    "IXA_Exporter - Failed to finish write volume. Check console window or log file for more "
    "information.";
constexpr const char* kFinishingText = "Finishing IXA Export...";
constexpr int32_t kReencodeException = static_cast<int32_t>(0xA0020001u);

// The sample-provider preferences of a proxy session.
constexpr int32_t kProxyIntegerPref = 100;
constexpr float kProxyFloatPref = 1.0f;

// A logic error of a framework call goes to the console with the time; the
// host gets the translated failure text.
[[noreturn]] void ReportExportFailureToConsole(const std::exception& failure) {
    const std::time_t now = std::time(nullptr);
    char when[64] = "";
    if (const std::tm* local = std::localtime(&now)) {
        std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y\n", local);
    }
    dprintf1("\n@ %s", when);
    dprintf1("%s\n", failure.what());
    +XError(stx_func(kExportFailedSeeConsole));
}

}  // namespace

// --- the exporter ---

IXA_Exporter::IXA_Exporter(const PrecomputeChooser* chooser)
    : impl(std::make_unique<IXA_ExporterImpl>(chooser)) {
    NUXPtr<INUXComponentFactory> factory = HostComponentFactory();
    if (factory) IXAUtilLibInit(factory.Get());
}

// Defined here, where IXA_ExporterImpl is a complete type, because destroying the unique_ptr
// member needs its full definition.
IXA_Exporter::~IXA_Exporter() = default;

void IXA_Exporter::SetExportProgressTracker(IExportProgress* tracker) {
    // The pointer is stored without taking ownership, so the tracker must outlive any run that
    // uses it. Null makes ExportTracks fall back to its own IXAExportProgress.
    impl->progressTracker = tracker;
}

void IXA_Exporter::SetZQBinCallback(Qel_ZQBinInterface* callback) { binCallback = callback; }

void IXA_Exporter::SetProxyMode(ProxyMode mode) { impl->proxyMode = mode; }

icu::UnicodeString IXA_Exporter::GetPathUsed() const { return impl->pathUsed; }

// --- the driver ---

void IXA_ExporterImpl::ReportError(const std::string& message, bool showDialog) {
    errorText = message;
    PrintIXAConsoleLine(message);
    if (showDialog) ShowIXADialog(message, "OK", 1, __builtin_FILE());
}

void IXA_ExporterImpl::AppendErrorCode(const std::string& message, int32_t code) {
    char text[32];
    // The cast prints the code's bit pattern: -2147467259 becomes 0x80004005. The 8 is a minimum
    // width that counts the 0x prefix, so 5 is padded with five spaces before 0x5.
    std::snprintf(text, sizeof text, "%#8x", static_cast<uint32_t>(code));
    ReportError(message + ", error code " + text, true);
}

void IXA_ExporterImpl::ClearSessions() {
    currentSession.reset();
    writeSessions.clear();
}

int32_t IXA_ExporterImpl::RunWriteback(WritebackBehavior& behavior, WritebackTexts* texts) {
    // Sessions left by an earlier run (one that raised) are never run again.
    ClearSessions();
    // A local destructor clears the sessions on a normal return, a cancel and a raised error
    // alike, so sessions not yet reached are destroyed without being run.
    struct ClearOnExit {
        IXA_ExporterImpl& driver;
        ~ClearOnExit() { driver.ClearSessions(); }
    } clearOnExit{*this};

    // Starts as failure and is only ever changed to OK: with three sessions of which just the
    // second completes, the run answers 0.
    int32_t result = kIXAResultNoSessionCompleted;
    // What leaves the driver is an XError, never a bare framework code.
    const XError created = QEL_GUARD([&] { behavior.CreateWriteSessions(&writeSessions, texts); });
    if (!created.IsEmpty()) xraisexerror(created);
    for (std::unique_ptr<WriteSession>& entry : writeSessions) {
        const bool data = entry != nullptr;
        FTL_ASSERT(data);
        if (!data) continue;
        // Ownership moves to currentSession, leaving a null entry in the list, because the steps
        // below reach the session through that member and FinishSession destroys it.
        currentSession = std::move(entry);

        const XError held = QEL_GUARD([&] {
            if (!PrepareSession(behavior)) return;
            FlattenMedia(behavior, texts);
            ExportTracks(behavior);
            if (currentSession->completed) result = kIXAResultOK;
        });
        {
            StSetCurrentException current(held);
            FinishSession(behavior, held);
        }
        if (held.IsEmpty()) {
            behavior.OnWritebackSucceeded();
            continue;
        }
        // By now the session is destroyed, so the mapping rests on the held error alone. A cancel
        // is turned into a return value; the rest leave as raised errors.
        if (held.FindCode("WRITE_LOCAL_BUSY")) +XError(stx_func(kUnableToOpenForWriting));
        if (held.FindCode("BASE_USER_ABORT")) return kIXAResultUserAbort;
        xraisexerror(held);
    }
    return result;
}

// The steps run in a fixed order and the first that answers false ends preparation; the session
// then skips flattening and export and goes straight to FinishSession.
bool IXA_ExporterImpl::PrepareSession(WritebackBehavior& behavior) {
    WriteSession& session = *currentSession;
    if (!behavior.OpenMediaWriter(&session)) return false;
    // Recorded as soon as the writer is open, so GetPathUsed reports this path even when a later
    // step fails.
    pathUsed = session.path;
    if (!behavior.ResolveTargetFormat(&session)) return false;
    if (!behavior.ResolveCompression(&session)) return false;
    session.initialData.SetAudioData(session.audioSampleRate, session.audioBitDepth,
                                     session.audioMixMode, session.audioPackageFormat,
                                     session.audioWrapping);
    if (session.proxy) {
        IXASampleProviderPrefs& prefs = IXASampleProviderPrefs::GetGlobalPrefs();
        // These preferences are global, so the old values are kept in the session. prefsSaved is
        // set before either is changed, so a failure between the two changes still gets both
        // restored.
        session.savedPrefInteger = prefs.GetIntegerPref();
        session.savedPrefFloat = prefs.GetFloatPref();
        prefsSaved = true;
        prefs.SetIntegerPref(kProxyIntegerPref);
        prefs.SetFloatPref(kProxyFloatPref);
    }
    if (behavior.ValidateSequences(&session)) return true;
    errorText = behavior.GetErrorText();
    return false;
}

void IXA_ExporterImpl::ExportTracks(WritebackBehavior& behavior) {
    WriteSession& session = *currentSession;
    try {
        behavior.AddClipsAndBeginWrite(&session);
    } catch (const std::logic_error& failure) {
        // Only logic errors are translated here, and the call does not return. Other exceptions
        // pass on to the guard in RunWriteback.
        ReportExportFailureToConsole(failure);
    }
    if (!session.masterAAFFiles) throw static_cast<int32_t>(NUX_E_NULLOBJECT);
    // With no master files the groups are skipped, but the write is still ended below and may
    // complete the session.
    if (session.masterAAFFiles->GetCount() > 0) {
        for (size_t g = 0; g < session.flattenedGroups.size(); ++g) {
            const IXA::OperableMobsRef& group = session.flattenedGroups[g];
            IXAExportProgress ownProgress;
            NUXPtr<IXA::ISampleConsumer> consumer;
            if (!session.mediaWriter) throw static_cast<int32_t>(NUX_E_NULLOBJECT);
            // The group's index doubles as the consumer's index, so the order of flattenedGroups
            // decides which consumer receives which track group.
            if (session.mediaWriter->GetSampleConsumer(static_cast<uint32_t>(g), consumer.Out()) <
                0) {
                +XError(stx_func(kFailedToExportTrack));
            }
            // This inner guard holds a group's failure so that the consumer can be released before
            // the error is examined; params is already destroyed on leaving the lambda.
            const XError failure = QEL_GUARD([&] {
                std::unique_ptr<IExportPlayerParams> params;
                behavior.CreatePlayerParams(params);
                QEL_LOGIC_ASSERT(params);
                params->setPrecomputeChooser(precomputeChooser);
                params->setStereoscopicProjectFormat(session.stereoFormat);
                params->enableInplaceEditMode(behavior.IsPartialReplacement());
                params->setAudioeffectsDepth(session.audioEffectsDepth);

                ExportInfo info;
                behavior.GetExportRanges(&info.exportRangeList, group.trackGroup);
                PartialReplacementRange range;
                behavior.GetPartialReplacementRange(&range);
                info.overrideTrackIndices = range.overrideTrackIndices;
                info.videoTrackIndex = range.videoTrackIndex;
                info.firstAudioTrackIndex = range.firstAudioTrackIndex;
                info.dataTrackIndex = range.dataTrackIndex;

                const IXA::ExportInitialData& data = session.initialData;
                ExportTrackGroupToIXA(
                    group.trackGroup, info, group.trackLabelList, group.flattenedComposition,
                    data.GetVideoVitals(), session.uncompressedParams,
                    MakeAudioMixdownFormat(data.GetAudioMixMode(), false), data.GetAudioClock(),
                    data.GetOutputAudioBitsPerSample(), group.trackNumbers, consumer.Get(),
                    params.get(), progressTracker ? progressTracker : &ownProgress,
                    session.mediaOffline, session.overrideFlag, proxyMode);
            });
            consumer.Release();
            if (failure.IsEmpty()) continue;
            // These two must reach RunWriteback as errors, where a cancel becomes a result code.
            // Any other failure is reported here and the return leaves completed unset, so the
            // remaining groups are skipped and FinishSession aborts the write.
            if (failure.FindCode("BASE_USER_ABORT") || failure.FindCode("REENCODE_EXCEPTION")) {
                xraisexerror(failure);
            }
            PrintIXAConsoleLine(failure.ExpandText());
            ReportError(stx_func(behavior.IsPartialReplacement() ? kInsertEditFailed
                                                                 : kExportFailedSeeConsole),
                        true);
            return;
        }
    }
    DisplayTherm(kFinishingText, 0, 0, true);
    if (!session.mediaWriter) throw static_cast<int32_t>(NUX_E_NULLOBJECT);
    const int32_t ended = session.mediaWriter->EndWrite();
    // Tested before the general check because the code is negative and would otherwise end as a
    // plain error code in a dialog.
    if (ended == kReencodeException) {
        +XError("REENCODE_EXCEPTION").AddParam(kWhatParam, "NUX call failed: Reencode Exception");
    }
    if (ended >= 0) {
        session.completed = true;
        return;
    }
    AppendErrorCode(stx_func(kFailedToFinishWrite), ended);
}

void IXA_ExporterImpl::FinishSession(WritebackBehavior& behavior, const XError& held) {
    if (!currentSession) return;
    // Whatever happens below, the preferences come back and the session goes.
    struct Restore {
        IXA_ExporterImpl& driver;
        // Runs also when finishError is raised below. The saved preferences live in the session,
        // so they must be written back before the session is reset.
        ~Restore() {
            if (driver.prefsSaved) {
                IXASampleProviderPrefs& prefs = IXASampleProviderPrefs::GetGlobalPrefs();
                prefs.SetIntegerPref(driver.currentSession->savedPrefInteger);
                prefs.SetFloatPref(driver.currentSession->savedPrefFloat);
                driver.prefsSaved = false;
            }
            driver.currentSession.reset();
        }
    } restore{*this};

    WriteSession* session = currentSession.get();
    const XError finishError = QEL_GUARD([&] {
        if (session->completed) {
            behavior.OnSessionCompleted(session);
        } else if (session->mediaWriter) {
            // A session skipped before its writer was opened has nothing to abort.
            session->mediaWriter->AbortWrite();
        }
    });
    // The error the session already holds is the one reported; this one
    // only goes to the console.
    if (!finishError.IsEmpty()) {
        PrintIXAConsoleLine(finishError.ExpandText());
        if (held.IsEmpty()) xraisexerror(finishError);
    }
}
