#pragma once

// The export context of one XDCAM export (ExportToXdcamFileWithStatus): the
// sequence's checks, the encoder's parameter record, the encoder, the Mux,
// the engine adapters and the play.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AAttrList.h"
#include "engine/AComposition.h"
#include "engine/APlayContext.h"
#include "engine/ExactEditRate.h"
#include "engine/IExportProgress.h"
#include "engine/PrecomputeChooser.h"
#include "engine/TrackLabel.h"
#include "kov/KOVWrapper.h"

#include "ImportExport/XdcamExport/Mux.h"
#include "ImportExport/XdcamExport/NvMxfBuffer.h"
#include "ImportExport/XdcamExport/NvMxfComposition.h"
#include "ImportExport/XdcamExport/NvMxfEncode.h"
#include "ImportExport/XdcamExport/XdcamExport.h"
#include "ImportExport/common/ExportWriter.h"

class XdcamExportSetting;
class VCInfo;
class AConsumer;

class XdcamExporter {
public:
    // Raises "Invalid call, no export setting" for a null setting and
    // "XDCAM: Invalid compression type." for a compression neither the
    // toolkit nor the engine knows.
    explicit XdcamExporter(const XdcamExportSetting* setting);
    ~XdcamExporter();
    XdcamExporter(const XdcamExporter&) = delete;
    XdcamExporter& operator=(const XdcamExporter&) = delete;

    XdcamExportStatus Export(AComposition* composition, ExportWriter* writer,
                             const PrecomputeChooser* chooser, IExportProgress* progress,
                             bool interactive);

    // Seconds the sources may take to come online: up to 31 visits with a
    // pause between them; false when media is still offline after the last.
    bool WaitForMediaOnline();

    // Releases the play context and the attribute list (when given); with a
    // writer, after the last frame, the footer goes out and the file is
    // finished; then the consumers go. Raises "XDCAM: Cleanup failed." with
    // the failure as its cause.
    void Cleanup(APlayContext* playContext, AAttrList* attributes, ExportWriter* writer);

    // What the pipeline filled in, for the export's checks.
    const NvMxfComposition* GetComposition() const { return mp_composition.get(); }
    int32_t GetNumAudioTracksInComp() const { return m_numAudioTracksInComp; }

private:
    struct TrackListDeleter {
        void operator()(ATrackLabelList* list) const;
    };
    using TrackList = std::unique_ptr<ATrackLabelList, TrackListDeleter>;

    uint32_t GetVCID() const;
    TrackList GetTracks(ATrackGroup* group) const;
    // Every refusal, before anything is built; XdcamExportSuccess when the
    // sequence may be exported.
    XdcamExportStatus CheckExportable(ATrackLabelList* tracks, bool interactive);
    XdcamExportStatus Refuse(XdcamExportStatus status, const char* dialog, const char* error,
                             bool interactive, int32_t dialogValue = -1);
    void Setup(ATrackGroup* trackGroup, bool hasANC);
    void BuildEncodeParams();
    void BuildVideoParams();
    XdcamExportStatus ExportFileToXDCAM(ExportWriter* writer, ATrackLabelList* tracks,
                                        const PrecomputeChooser* chooser,
                                        IExportProgress* progress, bool hasANC, bool interactive);
    // The play and its end; the status it came to.
    XdcamExportStatus Play(ExportWriter* writer, ATrackLabelList* tracks,
                           const PrecomputeChooser* chooser, IExportProgress* progress,
                           bool hasANC, bool interactive);
    // The footer and the writer's finish, once every frame is written.
    void FinishFile(ExportWriter* writer);
    void DeleteConsumers();
    int32_t MuxChannelCount() const;

    ExactEditRate_t m_editRate{};
    ATrackGroup* mp_trackGroup = nullptr;
    int32_t m_numAudioTracksInComp = -1;
    int32_t m_numAudioStreams = -1;
    int32_t m_in = 0;
    int32_t m_out = 0;
    std::unique_ptr<Mux> mp_mux;
    std::vector<AConsumer*> m_consumers;  // null-terminated while playing
    std::unique_ptr<NvGenericXDCAM_MXF::Encode> mp_encoder;
    std::unique_ptr<NvGenericXDCAM_MXF::BufferImp> mp_staging;
    std::unique_ptr<NvMxfComposition> mp_composition;
    const XdcamExportSetting* mp_setting;
    const VCInfo* mp_vcInfo = nullptr;
    KOVWrapper::DynamicCompression m_dynamicCompression;
};
