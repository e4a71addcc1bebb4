#include "ImportExport/IXAExport/XdcamWritebackBehavior.h"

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
