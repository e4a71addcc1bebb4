#pragma once

// Caption export: turns the ANC data track of one composition (one clip)
// into a caption file through a caption processor plug-in. The export plays
// the composition's data track through the engine's ANC export consumer,
// for which this object is the strategy: each frame's 436M element is
// walked packet by packet into the processor, which decodes the captions and
// writes the file in its own format. Without a processor the host's
// "DefaultCaptionDecoder" is created.
//
//   CaptionExport exporter(nullptr, clip);
//   std::string errorText;
//   bool aborted = false;
//   if (exporter.ExportTo(path, errorText, aborted) && errorText.empty()) ...  // exported
//
// ExportTo answers false when nothing was exported (no path, a clip longer
// than one day, no processor, a path that is not UTF-16, a cancel: then
// aborted is set); true when the play ran to its end or was stopped by
// SetAbortFlag, and also when the decoder failed on the way: errorText then
// holds the error's code.

#include <atomic>
#include <cstdint>
#include <string>

#include "ancsdk/IADPProcessor.h"
#include "engine/AComposition.h"
#include "engine/ANCExportStrategy.h"

#include "ImportExport/QelExport.h"

class QEL_EXPORT CaptionExport : public ANCExportStrategy {
public:
    // Clip 1 of 1, the progress bar over the composition's length.
    CaptionExport(AncSDK::IADPProcessor* processor, AComposition* composition);
    // One clip of several exported in a row: the frames of earlier clips
    // already shown and the total of all clips, so one progress bar covers them.
    CaptionExport(AncSDK::IADPProcessor* processor, AComposition* composition, int32_t clipIndex,
                  int32_t clipCount, int32_t progressOffset, int32_t progressTotal);
    CaptionExport(const CaptionExport& other);
    CaptionExport& operator=(const CaptionExport& other);
    ~CaptionExport() override;

    // path: the caption file's UTF-16 path (null-terminated).
    bool ExportTo(const char16_t* path, std::string& errorText, bool& userAborted);
    // Stops the play before its next step, as a success; may be called from
    // another thread.
    void SetAbortFlag(bool abort) { m_abort.store(abort); }

    // Frames handed to the processor so far (never reset), and the progress
    // offset after the last ExportTo (the next clip's).
    uint32_t FramesProcessed() const { return m_framesProcessed; }
    int32_t ProgressOffset() const { return m_progressOffset; }

    // The engine's ANC strategy.
    EditRate_t GetEditRate() override { return m_editRate; }
    bool ShouldContinueBufferingANCData(uint32_t& ahead, uint32_t& kept) override;
    void ProcessANCData(unsigned char* data, uint32_t size, uint32_t frame) override;
    int32_t GetSamplesToRead(int32_t n) override { return n; }
    QEL::AttrEssenceDataFormat GetAttrEssenceDataFormat(bool) override { return 1; }

private:
    class Run;

    AComposition* mp_composition;
    EditRate_t m_editRate;
    uint32_t m_framesProcessed = 0;
    int32_t m_length;
    AncSDK::IADPProcessor* mp_processor;
    std::atomic<bool> m_abort{false};
    int32_t m_clipIndex;
    int32_t m_clipCount;
    int32_t m_progressOffset;
    int32_t m_progressTotal;
};
