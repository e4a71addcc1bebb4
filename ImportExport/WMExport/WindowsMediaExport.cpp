#include "ImportExport/WMExport/WindowsMediaExport.h"

#include "core/Dialog.h"
#include "core/Translate.h"
#include "engine/SequenceQueries.h"

#include "ImportExport/WMExport/WMExportImpl.h"
#include "ImportExport/common/ExportCommon.h"
#include "base/ErrorBoundary.h"

namespace {

struct ImplDisposer {
    void operator()(WMExportImpl* impl) const {
        if (impl != nullptr) impl->Dispose();
    }
};

}  // namespace

void binExportWM1(ATrackGroup* trackGroup, const PrecomputeChooser* chooser, AFileLocator* file,
                  IExportSetting* setting, int32_t in, int32_t out, uint8_t mixFlag,
                  AudioProjectSetting* audioSetting, const videoVitals_t& vitals, int audioBits,
                  std::set<std::string>* stopIfs) {
    // The export's own setting is the one the shared functions read (full
    // frames, track choice, offsets), as in the other desktop exports.
    SetCachedExportSetting(setting);
    SetNewAudioExportSetting(audioSetting);
    if (setting != nullptr && trackGroup != nullptr)
        GetExportOffsets(trackGroup, 0, &in, &out, setting->GetUseInOut() ? 1 : 0);

    std::unique_ptr<WMExportImpl, ImplDisposer> impl;
    XError kept = GuardXError(__FILE__, __LINE__, [&] {
        impl.reset(new WMExportImpl(chooser, setting, stopIfs));
        impl->SetAudioBits(audioBits);
        impl->ChooseProfile(stopIfs);
        impl->ConfigureAndRun(trackGroup, file, in, out, mixFlag, vitals, stopIfs);
    });
    {
        StSetCurrentException current(kept);
        impl.reset();
    }
    if (kept.IsEmpty()) return;
    if (kept.FindCode("AUDIO_EXPORT_CANNOT_PROCEED") || stopIfs != nullptr) xraisexerror(kept);
    if (kept.FindCode("BASE_USER_ABORT")) return;
    // What none of the writer's steps showed (its construction): shown here,
    // by the same convention.
    char text[256];
    kept.ExpandString(text, true);
    UIdialog(text, stx_func("OK"), 1, 0, nullptr, true, "WindowsMediaExport");
}
