/*
 * Holds the defaults that behaviours inherit or extend, and the shared route for reporting errors.
 */
#include "ImportExport/IXAExport/WritebackBehavior.h"

#include "ixa/IXAManager.h"

#include "ImportExport/IXAExport/IXAMessages.h"

WritebackBehavior::~WritebackBehavior() = default;

void WritebackBehavior::CreatePlayerParams(std::unique_ptr<IExportPlayerParams>& out) {
    out = std::make_unique<DefaultExportPlayerParams>();
}

// Kept as a plain pointer without ownership, so the callback has to outlive its use here.
void WritebackBehavior::SetZQBinCallback(Qel_ZQBinInterface* callback) { binCallback = callback; }

int32_t WritebackBehavior::GetMaxAudioChannels() { return 0; }

void WritebackBehavior::SetupWriteSize(IXA::IMediaWriter* writer, INUXComponentFactory* factory,
                                       const icu::UnicodeString& path) {
    // The factory is only tested here; overrides may use it.
    if (writer != nullptr && factory != nullptr) {
        IXAFileWritebackSession::SetupEfficientWriteSize(writer, path);
    }
}

// Each call replaces errorText, so GetErrorText() returns the latest message only.
void WritebackBehavior::ReportError(const std::string& message) {
    errorText = message;
    PrintIXAConsoleLine(message);
    ShowIXADialog(message, "OK");
}
