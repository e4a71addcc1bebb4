// The exporter's Do operations: each builds its behaviour and runs it
// through the writeback driver.

#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "ImportExport/IXAExport/FileWritebackBehavior.h"
#include "ImportExport/IXAExport/IXAExporter.h"
#include "ImportExport/IXAExport/IXAExporterImpl.h"
#include "ImportExport/IXAExport/PartialReplacement.h"
#include "ImportExport/IXAExport/VolumeWritebackBehavior.h"
#include "ImportExport/IXAExport/XdcamWritebackBehavior.h"

namespace {

// The body runs only after the caller's argument has finished the writeback, so errorText is what
// that run left in impl.
IXA_Exporter::Result Answer(int32_t result, const IXA_ExporterImpl& impl) {
    return {result, impl.errorText};
}

}  // namespace

IXA_Exporter::Result IXA_Exporter::DoFileWriteback(
    AComposition* comp, const _nuxUID& writer, const icu::UnicodeString& folder,
    const icu::UnicodeString& name, const icu::UnicodeString& parametersXml, bool useMarks,
    bool enabledTracksOnly, bool keepDisabledAudio, bool applyBoundsMask, bool forceEncode,
    bool /*audioMapping*/, const AttrBoundsBox& bounds, std::set<std::string>* texts) {
    // The fixed true after bounds stands where DoSTPExport passes its allowOverwrite, so this
    // operation does not let its caller choose it. The closing nullptr means there are no partial
    // replacement settings.
    FileWritebackBehavior behavior(comp, writer, folder, name, parametersXml, useMarks,
                                   enabledTracksOnly, keepDisabledAudio, applyBoundsMask, bounds,
                                   true, false, forceEncode, nullptr);
    return Run(behavior, texts);
}

IXA_Exporter::Result IXA_Exporter::DoSTPExport(AComposition* comp, const _nuxUID& writer,
                                               const icu::UnicodeString& folder,
                                               const icu::UnicodeString& name,
                                               const icu::UnicodeString& parametersXml,
                                               bool allowOverwrite) {
    // The arguments go by position: marks and enabled-tracks-only are off, disabled audio is kept,
    // the bounds mask is off with an empty box, and encoding is not forced. Only allowOverwrite is
    // left to the caller.
    FileWritebackBehavior behavior(comp, writer, folder, name, parametersXml, false, false, true,
                                   false, AttrBoundsBox{}, allowOverwrite, true, false, nullptr);
    return Run(behavior, nullptr);
}

IXA_Exporter::Result IXA_Exporter::DoXDCAMExport(AComposition* comp,
                                                 const icu::UnicodeString& folder,
                                                 const icu::UnicodeString& name,
                                                 const XdcamExportSetting& setting,
                                                 const icu::UnicodeString& parametersXml,
                                                 bool applyBoundsMask, bool secondFlag) {
    XdcamWritebackBehavior behavior(comp, folder, name, setting, parametersXml, applyBoundsMask,
                                    secondFlag);
    return Run(behavior, nullptr);
}

IXA_Exporter::Result IXA_Exporter::DoVolumeWriteback(ABin* bin) {
    VolumeWritebackBehavior behavior(bin);
    return Run(behavior, nullptr);
}

// Answers a refusal from PrepareRun unchanged, before any behaviour is built; otherwise it answers
// the result code of the run.
int32_t IXA_Exporter::DoPartialReplacementWriteback(AComposition* comp, const _nuxUID& writer,
                                                 const icu::UnicodeString& folder,
                                                 const icu::UnicodeString& name,
                                                 bool applyBoundsMask, const AttrBoundsBox& bounds,
                                                 const PartialReplacementSettings& settings) {
    // The run works on its own copy, which the behaviour reads while it runs.
    PartialReplacementSettings copy = settings;
    // This has to come before the behaviour is built: the checks write the marker choice, the
    // audio mix mode and the destination's track indexes into copy.
    if (const auto refused = PartialReplacement::PrepareRun(comp, writer, copy)) return *refused;
    // The behaviour receives the address of copy, so copy must outlive it. Declaring copy first
    // ensures that, since locals are destroyed in reverse order.
    FileWritebackBehavior behavior(comp, writer, folder, name, u"", copy.useMarks,
                                   copy.useEnabledTracks, copy.exportInactiveAudioTracks,
                                   applyBoundsMask, bounds, true, false, false, &copy);
    return std::get<0>(Run(behavior, nullptr));
}

// The Do operations end here with a behaviour that is a local of theirs, so the reference is good
// only until this call returns.
IXA_Exporter::Result IXA_Exporter::Run(WritebackBehavior& behavior, WritebackTexts* texts) {
    // The callback is handed over before the run starts, so the behaviour has it for the whole
    // run.
    behavior.SetZQBinCallback(binCallback);
    return Answer(impl->RunWriteback(behavior, texts), *impl);
}
