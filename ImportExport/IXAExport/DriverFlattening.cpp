// The driver's flattening step: every composition of the current session
// becomes the writer's operable mobs and AAF files of them.

#include <string>

#include "ImportExport/IXAExport/IXAExporterImpl.h"
#include "ImportExport/IXAExport/MediaFlattening.h"

void IXA_ExporterImpl::FlattenMedia(WritebackBehavior& behavior, WritebackTexts* texts) {
    ::FlattenMedia(
        behavior, *currentSession, texts,
        [this](const std::string& message, bool showDialog) { ReportError(message, showDialog); });
}
