/*
 * Adapts the general file writeback to the XDCAM writer by feeding the export setting into the
 * base class and switching on extra writer parameters. The setting is read once for the base's
 * constructor arguments, and its stored copy answers the later questions about channels and
 * presets.
 */
#include "ImportExport/IXAExport/XdcamWritebackBehavior.h"

#include "engine/ProjectType.h"
#include "nux/NUXPtr.h"

#include "ImportExport/IXAExport/WriterSettings.h"

namespace {

constexpr _nuxUID kParamID_XdcamSecondFlag =
    NUXUIDFromString("9E5C41EF-2D3C-4AD8-9504-03915A906FE2");
constexpr _nuxUID kParamID_ArdZdfPreset = NUXUIDFromString("50E7E1AB-6CBE-4390-AB06-698035E70B1C");
constexpr int32_t kArdZdfProjectType = 11;

// Turns the writer's switch on when the writer has it. False: the writer
// has no such parameter, or no value could be made.
bool TurnOnWhereAnswered(IXA::IMediaWriter* writer, INUXComponentFactory* factory,
                         const _nuxUID& parameter) {
    // GetParameter serves only as a probe for whether the writer knows the parameter; the value it
    // returns is not looked at. A writer that answers but then refuses the new value raises an
    // XError through SetWriterParameter, so false never stands for a refusal.
    NUXPtr<INUXValue> current;
    if (NUXFAILED(writer->GetParameter(parameter, current.Out()))) return false;
    NUXPtr<INUXValue> on = NewBooleanValue(factory, true);
    if (!on) return false;
    SetWriterParameter(writer, parameter, on.Get());
    return true;
}

}  // namespace

// In the base's arguments, setting names the constructor's parameter, which hides the member. That
// matters because the base is built before the member copy exists.
XdcamWritebackBehavior::XdcamWritebackBehavior(AComposition* composition,
                                               const icu::UnicodeString& folder,
                                               const icu::UnicodeString& name,
                                               const XdcamExportSetting& setting,
                                               const icu::UnicodeString& parametersXml,
                                               bool applyBoundsMask, bool secondFlag)
    : FileWritebackBehavior(composition, kXdcamWriterUID, folder, name, parametersXml,
                            setting.UseMarks(), setting.UseEnabledTracks(),
                            setting.IsExportingInactiveAudioTracks(), applyBoundsMask,
                            AttrBoundsBox{}, true, false, setting.ForceReencode(), nullptr),
      setting(setting),
      secondFlag(secondFlag) {}

int32_t XdcamWritebackBehavior::GetMaxAudioChannels() {
    return setting.IsExportToDevice() ? setting.GetNumAudioChannelsSupportedByDevice() : 0;
}

// The base runs first and unconditionally. The preset switch is tried only after the second flag's
// switch was turned on, so a writer that lacks the first is not asked about the other.
void XdcamWritebackBehavior::SetupWriteSize(IXA::IMediaWriter* writer,
                                            INUXComponentFactory* factory,
                                            const icu::UnicodeString& path) {
    FileWritebackBehavior::SetupWriteSize(writer, factory, path);
    if (!secondFlag || writer == nullptr || factory == nullptr) return;
    if (!TurnOnWhereAnswered(writer, factory, kParamID_XdcamSecondFlag)) return;
    const projType_t projType = Qel_gProjType();
    // All three have to hold: the project type, the preset chosen in the setting, and a VCID equal
    // to the one for HD 50 in this project type.
    if (projType != kArdZdfProjectType || !setting.UseARD_ZDFPreset() ||
        setting.GetVCID() != XdcamExportSetting::GetXdcamVCID(projType, kXdcVF_HD50)) {
        return;
    }
    // The result is ignored, since a writer without this switch is left as it is.
    TurnOnWhereAnswered(writer, factory, kParamID_ArdZdfPreset);
}
