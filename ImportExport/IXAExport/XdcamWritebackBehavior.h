#pragma once

// A file writeback to the XDCAM writer plug-in, with the XDCAM export setting
// the host chose.

#include "ImportExport/IXAExport/FileWritebackBehavior.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"

inline constexpr _nuxUID kXdcamWriterUID = NUXUIDFromString("D49F75BA-4965-4CFA-9D11-CD87206287E0");

class XdcamWritebackBehavior : public FileWritebackBehavior {
public:
    // For the XDCAM writer: marks, enabled tracks, inactive audio and forced
    // encode as the setting says; overwriting allowed, standard AVC splicing,
    // no bounds. Keeps a copy of the setting.
    XdcamWritebackBehavior(AComposition* composition, const icu::UnicodeString& folder,
                           const icu::UnicodeString& name, const XdcamExportSetting& setting,
                           const icu::UnicodeString& parametersXml, bool applyBoundsMask,
                           bool secondFlag);
    // The base's write size; then, with the second flag, the writer's
    // switches that the XDCAM writer answers (and, for the ARD/ZDF preset of
    // HD 50 in a 1080i50 project, its preset switch) are turned on.
    void SetupWriteSize(IXA::IMediaWriter* writer, INUXComponentFactory* factory,
                        const icu::UnicodeString& path) override;

    // Video, coding, edit rate and audio from the setting and the project.
    bool ResolveTargetFormat(WriteSession* session) override;
    // The setting's compression; the first sequence's rate gives the source
    // format.
    bool ResolveCompression(WriteSession* session) override;
    // The device's channel count for an export to a device, else 0.
    int32_t GetMaxAudioChannels() override;
    bool IsPartialReplacement() override { return false; }

protected:
    XdcamExportSetting setting;
    bool secondFlag;
};
