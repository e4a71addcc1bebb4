#pragma once

// The writeback driver: it owns the write sessions a behaviour creates and
// runs each through the same steps (open the writer, resolve format and
// compression, validate, flatten the media, export the track groups, end the
// write, finish), and decides which errors are held, mapped, raised or turned
// into a result code.

#include <cstdint>
#include <memory>
#include <string>

#include <unicode/unistr.h>

#include "core/XError.h"
#include "engine/ExportEnvironment.h"

#include "ImportExport/IXAExport/WritebackBehavior.h"

class IExportProgress;
class PrecomputeChooser;

class IXA_ExporterImpl {
public:
    explicit IXA_ExporterImpl(const PrecomputeChooser* chooser) : precomputeChooser(chooser) {}
    IXA_ExporterImpl(const IXA_ExporterImpl&) = delete;
    IXA_ExporterImpl& operator=(const IXA_ExporterImpl&) = delete;

    // Runs every session the behaviour creates. 0 once a session completed,
    // 0x80000008 while none did, 0x80000007 after a cancel (later sessions
    // are not run). A busy file raises "Unable to open file for writing.",
    // every other held error is raised as it is. The sessions are destroyed
    // at the start and on every way out, so a later run never meets a stale
    // one.
    int32_t RunWriteback(WritebackBehavior& behavior, WritebackTexts* texts);

    // Stores the message as the error text, prints it on the console and,
    // with showDialog, shows it with "OK".
    void ReportError(const std::string& message, bool showDialog);
    // ReportError(message + ", error code " + code in "%#8x", with a dialog).
    void AppendErrorCode(const std::string& message, int32_t code);

    std::unique_ptr<WriteSession> currentSession;
    WriteSessionList writeSessions;
    const PrecomputeChooser* precomputeChooser;
    icu::UnicodeString pathUsed;
    std::string errorText;  // kept across runs
    IExportProgress* progressTracker = nullptr;
    ProxyMode proxyMode = 0;

private:
    bool PrepareSession(WritebackBehavior& behavior);
    void FlattenMedia(WritebackBehavior& behavior, WritebackTexts* texts);
    void ExportTracks(WritebackBehavior& behavior);
    // Completes (slot 7) or aborts the current session, restores the
    // preferences it raised and destroys it. The held error, if any, is the
    // one that counts: a failure here is logged, never raised over it.
    void FinishSession(WritebackBehavior& behavior, const XError& held);
    void ClearSessions();

    // The sample-provider preferences a proxy session raised, to restore.
    bool prefsSaved = false;
};
