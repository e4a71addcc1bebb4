/*
 * Plays a range of a track group through audio and video consumers that write one AVI file. The
 * formats are settled first, then the compressor, the file and the consumers are made in that
 * order, because each is built from the one before. What the export makes is held in one
 * AVIExportRun, so a single Release can end it wherever the work stopped. Errors raised while
 * playing are held back until that release is done, and the first one then goes on to the caller.
 */
#include "ImportExport/AVIExport/AviExport.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/Dialog.h"
#include "core/Memory.h"
#include "core/Progress.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/AClaimant.h"
#include "engine/AVIExportMixWriter.h"
#include "engine/AVIExportSetting.h"
#include "engine/AudioMixdownFormat.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/AudioRateMonitor.h"
#include "engine/DIDDescriptor.h"
#include "engine/ExportPlayerParams.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/MixedResolution.h"
#include "engine/MonitorSettingInterface.h"
#include "engine/ProjectGlobals.h"
#include "engine/SequenceQueries.h"
#include "engine/SoundMasterConsumer.h"
#include "engine/VCImageSize.h"

#include "ImportExport/AVIExport/AVIExpConsumer.h"
#include "ImportExport/AVIExport/AVIFileLocator.h"
#include "ImportExport/common/ExportCommon.h"
#include "ImportExport/common/VideoExportStrategy.h"
#include "base/ErrorBoundary.h"

namespace q = AVIExportSettingQueries;

namespace {

constexpr const char* kMixedResolutionStop =
    "ZQAPI:Export_StopIf_Cannot_Export_Mixed_Resolution_Sequence: Export stopped because the AVI "
    "export setting spec uses Source Compression and it's a mixed resolution sequence.";
constexpr const char* kMixedResolutionQuestion =
    "You cannot export a mixed resolution sequence\nat source compression. Do want to export "
    "using\nthe current AVI compression setting? The sequence\nwill take longer to export.";
// A codec of this value is treated like codec 0: no compressor is opened, and frames go into the
// file as plain bitmaps.
constexpr uint32_t kDibCodec = FourCCLE("DIB ");
constexpr int16_t kAudioKind = 2;
constexpr int16_t kMasterAudioKind = 7;
constexpr uint32_t kExportPlayFlags = 0x100000;

// The video format without video: what the file holds when no frame goes in.
void WithoutVideo(AVIVideoFormat& f) {
    // The file locator is given this format even when the file gets sound alone, so the video
    // fields are zeroed to say that no stream is wanted. The output format pointer stays set;
    // AVIExportRun still owns it.
    f.outputHeight = 0;
    f.outputWidth = 0;
    f.compressor = nullptr;
    f.frameRate16 = 0;
    f.fieldCount = 0;
}

// Asks the mixed-resolution question; answers whether the export goes on.
void AskMixedResolution(std::set<std::string>* stopIfs) {
    // Returning means go on; stopping is done by raising. A caller that passes a set gets no
    // dialog: the export stops if the set holds this name and otherwise goes on with the setting's
    // compression.
    if (stopIfs != nullptr) {
        if (stopIfs->count(kAVIStopIfMixedResolution) != 0) +XError(kMixedResolutionStop);
        return;
    }
    const int32_t answer = UIdialog(stx_func(kMixedResolutionQuestion), stx_func("OK|Cancel"), 1, 0,
                                    nullptr, 1, "AviExport");
    if (answer != 1) +XError("BASE_USER_ABORT");
}

// What one export makes, released in the order the export ends it.
struct AVIExportRun {
    // The members start as null and are filled in as the steps reach them, so a null tells Release
    // that the step was never reached.
    AClaimant* claimant = nullptr;
    AClaim* claim = nullptr;
    APlayContext* play = nullptr;
    AAttrList* attributes = nullptr;
    GenVideoExpConsumer* videoConsumer = nullptr;
    AVIVideoExpConsumerStrategy* strategy = nullptr;
    AVIExportMixWriter* mixWriter = nullptr;
    SoundMasterConsumer* soundMaster = nullptr;
    AAVIFileLocator* fileLocator = nullptr;
    ATrackLabelList* tracks = nullptr;
    AVIBitmapInfo* outputFormat = nullptr;
    AVICompressor* compressor = nullptr;

    // The play is stopped and disposed before the consumers it feeds. The strategy goes after the
    // video consumer that uses it, and the file locator after the mix writer and the strategy,
    // which were built on its audio and video parts. The compressor closes last, since the format
    // given to the file locator points to it.
    void Release(const PrecomputeChooser* chooser) {
        if (claimant) {
            if (claim) claimant->Release();
            claimant->Dispose();
        }
        // The monitor interface may be null, in which case the project's own stereoscopic format
        // is put back.
        auto* monitor = QELCallbackGlobals::gMonitorSettingInterfaceP;
        SetPlayerParamsForExport(
            nullptr, 8, IsTargetFormatFlagSet(),
            monitor ? monitor->GetStereoscopicProjectFormat() : Qel_gStereoscopic(), chooser,
            nullptr, nullptr);
        if (play) {
            play->Stop();
            play->Dispose();
        }
        if (attributes) attributes->Dispose();
        if (videoConsumer) videoConsumer->Dispose();
        delete strategy;
        if (mixWriter) {
            mixWriter->Dispose();
            AudioMixDownControler::ClearFIFOcache();
        }
        if (soundMaster) soundMaster->Dispose();
        if (fileLocator) fileLocator->Dispose();
        if (tracks) tracks->Dispose();
        NvDisposePtr(outputFormat);
        AVI_CloseCompressor(compressor);
    }
};

}  // namespace

// Errors in steps 1 to 8 go straight to the caller and leave the destination alone. From step 9 on
// they pass through the guard, the release and the deletion of the file.
void binExportAVI1(ATrackGroup* trackGroup, AFileLocator* destination, IExportSetting* setting,
                   int32_t in, int32_t out, unsigned char topVideoTrackOnly,
                   const PrecomputeChooser* chooser, std::set<std::string>* stopIfs) {
    if (trackGroup == nullptr || destination == nullptr || setting == nullptr) {
        +XError("CORE_INVALID_VALUE").AddParam("str valName", "binExportAVI1");
    }
    // 1. The setting and the range.
    SetCachedExportSetting(setting);
    // Bit 1 asks for video and bit 2 for audio, so 3 asks for both. The video flag can still be
    // dropped later, when there is no media descriptor or no track to export.
    const int32_t kinds = q::ExportKinds(*setting);
    bool video = (kinds & 1) != 0;
    // Passes in and out by address, so the code below must use the adjusted values: the
    // mixed-resolution test and the play range both depend on them.
    GetExportOffsets(trackGroup, 0, &in, &out, setting->GetUseInOut() ? 1 : 0);

    // 2. Video vitals.
    videoVitals_t vitals;
    if (const auto* media = dynamic_cast<const DIDDescriptor*>(
            FindBestMediaDesc(trackGroup, 0, trackGroup->GetLength(), 2, false))) {
        vitals = media->GetVideoVitals();
    } else {
        // Without a descriptor there is no video to export, but the vitals are still read by the
        // steps below, so they are filled from the project's formats.
        fillVideoVitals(&vitals, 0, Qel_gVideoFormat(), Qel_gSourceFormat());
        video = false;
    }

    // 3. Audio vitals and the output rate.
    audioVitals_t sequenceAudio;
    // When this is false, sequenceAudio is not used; the rate, format and flags each have a
    // fallback below.
    const bool haveSequenceAudio = FindAudioVitals(trackGroup, in, &sequenceAudio);
    const audioVitals_t raw = GetGlobalAudioRateMonitor()->GetRawAudioVitals();
    const int32_t settingRate = setting->GetAudioSampleRate();
    // A setting rate of 0 means the raw hardware rate. With setting 0, raw 48000 and a sequence at
    // 44100, the output rate is 48000 and rateConversion is true; that flag chooses the progress
    // text.
    const int32_t outputRate = settingRate != 0 ? settingRate : raw.sampleRate;
    const int32_t groupRate = haveSequenceAudio ? sequenceAudio.sampleRate : raw.sampleRate;
    const bool rateConversion = outputRate != groupRate;

    // 4. The codec state.
    AVI_Codec_StateType codecState;
    // Keeps the low byte of the id: 0x0123 would become 0x23.
    codecState.compressionId = static_cast<uint8_t>(vitals.compressionId & 0xFF);
    codecState.videoFormat = Qel_gVideoFormat();

    // 5 and 6. Mixed resolution at source compression.
    const bool mixed = IsMixedResolution(trackGroup, in, out, false, false, false, false);
    const bool sourceAsked = q::SourceCompressionMode(*setting) == 1;
    // Asked before anything has been made, so a refusal has nothing to undo. If the export goes
    // on, source compression is off from here and the setting's codec and size apply.
    if (sourceAsked && mixed) AskMixedResolution(stopIfs);

    // 7. The video format.
    AVIVideoFormat format;
    format.sourceCompression = sourceAsked && !mixed ? 1 : 0;
    format.sourceLinesPerField = vitals.fieldHeight;
    format.sourceWidth = 720;
    format.codec = q::Codec(*setting);
    format.streamValue = q::CompressorValue(*setting, 3);
    // The rate in 16.16 fixed point, with the fraction cut off: 25 becomes 1638400, and 29.97
    // becomes 1964113.
    format.frameRate16 = static_cast<uint32_t>(q::FrameRate(*setting) * 65536.0);
    format.fieldCount = vitals.fieldCount;
    format.sizingMode = setting->GetImageSizing();
    format.bothFields = q::BothFields(*setting);
    format.ccirLevels = q::CCIRLevels(*setting);
    // Without the target format flag the order is 0. With it, the order is 1 when field one is not
    // on top.
    format.fieldOrder = IsTargetFormatFlagSet() ? (AVI_GetFrameIsFieldOneTopped() ? 0 : 1) : 0;
    int32_t value1 = q::CompressorValue(*setting, 1);
    int32_t value2 = q::CompressorValue(*setting, 2);

    AVIExportRun run;
    // 8. Output raster and format.
    if (format.sourceCompression) {
        int16_t width = 0;
        int16_t fieldHeight = 0;
        vcImageSize(
            vitals.compressionId,
            vitals.videoFormat != kVideoFormat_None ? vitals.videoFormat : Qel_gVideoFormat(), 1,
            &width, &fieldHeight);
        // The size comes from one field, so it is multiplied by the number of fields: 243 lines
        // and two fields give 486. The destination size in the setting is not used for source
        // compression.
        format.outputHeight = fieldHeight * vcNumFields(vitals.compressionId);
        format.outputWidth = width;
        // These two replace the setting's compressor values, which do not apply when the source
        // compression is kept.
        value1 = static_cast<int32_t>(format.frameRate16);
        value2 = 300;
        run.outputFormat = AVI_GetOutputFormat(format.codec, vitals.fieldCount * vitals.fieldHeight,
                                               width, 32, &codecState, 1);
    } else {
        format.outputHeight = setting->GetDestHeight();
        format.outputWidth = setting->GetDestWidth();
        run.outputFormat = AVI_GetOutputFormat(format.codec, format.outputHeight,
                                               format.outputWidth, 32, &codecState, 0);
    }
    format.outputFormat = run.outputFormat;
    // Comes after the output format has been made, because both branches above fill in the height
    // and width that are cleared here.
    if (!video) WithoutVideo(format);

    // 9 to 19, guarded: the first error is kept.
    const XError kept = QEL_GUARD([&] {
        const bool audioAsked = (kinds & 2) != 0;
        _TrackLabel_t label{};
        // If no video track can be exported, the export goes on with the audio instead of failing.
        if (video && !GetVideoExportTrackLabel(label, trackGroup, topVideoTrackOnly)) {
            video = false;
            // The file is then made without a video stream.
            WithoutVideo(format);
        }

        // 10. Folder and name of the destination.
        const std::u16string& full = destination->GetFullPath();
        const size_t cut = full.find_last_of(u"\\/");
        const std::u16string folder = cut == std::u16string::npos ? u"" : full.substr(0, cut + 1);
        const std::u16string name = cut == std::u16string::npos ? full : full.substr(cut + 1);
        // A full path of 260 characters passes and one of 261 raises. This is tested before the
        // file locator is made from the two parts.
        if (full.size() > 260 || name.size() > 255) {
            +XError("CORE_PATH_TOO_LONG").AddParam("int32 capacity", 261);
        }

        // 11. Audio.
        int32_t audioTracks = 0;
        int32_t masterTracks = 0;
        audioVitals_t aviAudio;
        if (audioAsked) {
            run.tracks = GetAudioExportTrackLabelList(trackGroup, setting->GetTrackMode() ? 1 : 0,
                                                      setting->GetKeepDisabledAudio() ? 1 : 0);
            // A null list leaves both counts at 0, so audio that was asked for but not found is
            // left out without an error.
            if (run.tracks) {
                audioTracks = run.tracks->CountKind(kAudioKind);
                masterTracks = run.tracks->CountKind(kMasterAudioKind);
            }
            const uint8_t mono = q::Mono(*setting);
            CheckAudioExportMixFormatMasterFader(trackGroup, run.tracks,
                                                 AudioMixdownFormat_t(mono ? 1 : 2), stopIfs);
            // Bits become whole bytes: 16 gives 2 and 24 gives 3.
            aviAudio.bytesPerSample = q::AudioBitDepth(*setting) / 8;
            aviAudio.sampleRate = outputRate;
            aviAudio.numChannels = mono ? 1 : 2;
            aviAudio.format = haveSequenceAudio ? sequenceAudio.format : 1;
            aviAudio.flags = haveSequenceAudio ? sequenceAudio.flags : 0;
        }

        // 12. The compressor.
        if (video && format.codec != 0 && format.codec != kDibCodec) {
            // Has to come before the file locator is made, because the locator receives the format
            // with the compressor in it.
            run.compressor = AVI_OpenCompressor(format.codec, value1, value2, format.streamValue,
                                                run.outputFormat, nullptr, 0, stopIfs);
            format.compressor = run.compressor;
        }
        // Nothing to write ends the export without an error and before a file locator exists; the
        // release still runs.
        if (!video && audioTracks == 0) return;

        // 13. The file.
        run.fileLocator = AAVIFileLocator::New(folder.c_str(), name.c_str(),
                                               audioTracks > 0 ? &aviAudio : nullptr, &format);

        // 14. The mix writer.
        std::vector<AConsumer*> consumers;
        if (audioTracks > 0) {
            AMediaPrefs* mediaPrefs = nullptr;
            PrecompMediaPrefs* precompPrefs = nullptr;
            DetermineCorrectPlayContextForMixDown(&run.attributes, &mediaPrefs, &precompPrefs,
                                                  outputRate);
            // The precompute preferences need the video format when pictures are played along with
            // the sound.
            if (video && precompPrefs) {
                precompPrefs->SetVideoFormat(
                    vitals.compressionId,
                    static_cast<float>(EditRateFromExactEditRate(trackGroup->GetExactEditRate())),
                    Qel_gVideoFormat());
            }
            AudioMixDownControler::ClearFIFOcache();
            run.mixWriter =
                new AVIExportMixWriter(run.tracks, aviAudio.numChannels, aviAudio,
                                       run.fileLocator->GetAudioLocator(), outputRate, 0);
            consumers.push_back(run.mixWriter);
            // The master consumer joins the play when the list holds master tracks, and takes the
            // same track list and rate as the mix writer.
            if (masterTracks > 0) {
                run.soundMaster = SoundMasterConsumer::New(run.tracks, outputRate, false);
                consumers.push_back(run.soundMaster);
            }
        }

        // 15. The video consumer.
        if (video) {
            run.strategy =
                NewAVIVideoExpConsumerStrategy(run.fileLocator->GetVideoLocator(), setting);
            run.videoConsumer =
                GenVideoExpConsumer::New(label, vitals, run.strategy, false, false, nullptr);
            consumers.push_back(run.videoConsumer);
        }
        if (consumers.empty()) return;
        // The play receives a bare pointer with no count, so the null marks the end of the list
        // and must be added after the last consumer.
        consumers.push_back(nullptr);

        // 17. The video resource.
        run.claimant = new AClaimant(0x2800, false);
        AClaim* claim = Get_VDM3_GlobalMisc()->GetVideoClaim();
        // The claim is recorded in the run after it has succeeded, so Release gives back a claim
        // that was really obtained.
        if (!run.claimant->ClaimObject(claim)) +XError("BIN_EXPORT_VIDEO_RESOURCE_NOT_AVAILABLE");
        run.claim = claim;

        // 18. The play.
        run.play = APlayContext::New(nullptr, consumers.data(), 1.0);
        if (run.attributes) run.play->SetAttributeList(run.attributes);
        run.play->SetTrackGroup(trackGroup);
        // These parameters are set for this play; Release calls the same function with a null play
        // once the export is over.
        SetPlayerParamsForExport(run.play, 8, IsTargetFormatFlagSet(),
                                 setting->GetStereoscopicProjectFormat(), chooser, nullptr,
                                 nullptr);
        // The range is given as a start and a length: in 100 and out 350 play 250 units from 100.
        run.play->SetPlayRange(in, out - in, kExportPlayFlags, 100);
        DisplayWait(true, -1, true);

        // 19. The play loop.
        if (run.mixWriter == nullptr) {
            // Progress figures come from the mix writer, so an export without audio steps to the
            // end without a progress bar.
            while (run.play->Step() != APlayContext::kPlayEnded) {
            }
            return;
        }
        const char* text = stx_func(rateConversion ? "Exporting AVI audio w/SR Conversion."
                                                   : "Exporting AVI audio.");
        bool ended = false;
        if (run.videoConsumer) {
            // With video, up to two steps run before the first progress report. The ended flag
            // keeps a very short play from being stepped again after its end.
            for (int i = 0; i < 2 && !ended; ++i) {
                ended = run.play->Step() == APlayContext::kPlayEnded;
            }
        }
        int64_t total = 0;
        int64_t current = 0;
        while (!ended) {
            run.mixWriter->GetProgress(&total, &current);
            DisplayTherm(text, static_cast<int32_t>(current + 1), static_cast<int32_t>(total),
                         true);
            ended = run.play->Step() == APlayContext::kPlayEnded;
        }
        // The loop reports before each step, so the result of the last step needs this extra
        // report.
        run.mixWriter->GetProgress(&total, &current);
        DisplayTherm(text, static_cast<int32_t>(current + 1), static_cast<int32_t>(total), true);
    });

    // 20. Clean-up; an error there is kept when none was before.
    XError cleanup = QEL_GUARD([&] { run.Release(chooser); });
    // An error from the play explains more than one from the clean-up after it, so the play's
    // error wins when both exist.
    XError first = kept.IsEmpty() ? cleanup : kept;

    // 21. Every error but the size limit deletes the file.
    if (!first.IsEmpty()) {
        // After a size-limit error the file stays, but the error is still raised below so that the
        // caller learns the export is incomplete.
        if (!first.FindCode(kAVIErrMaxSize)) {
            const XError dropped = QEL_GUARD([&] { destination->Delete(); });
            (void)dropped;
        }
        // Raised after the release and the deletion, so the caller gets control back with nothing
        // of this run still open.
        xraisexerror(first);
    }
}
