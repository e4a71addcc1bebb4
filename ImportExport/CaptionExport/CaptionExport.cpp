/*
 * Plays a composition's data track and feeds the ancillary packets of each frame to a caption
 * processor plug-in. ExportTo prepares the processor and the play context and steps the play; the
 * consumer built on this object brings the frames back through ProcessANCData, whose frame counter
 * also drives the progress bar. The processor is called in a fixed order: Init, SetDropFrame,
 * BeginProcessing, the frames, EndProcessing. Errors are caught in both methods so that the frame
 * or the whole run is still ended properly.
 */
#include "ImportExport/CaptionExport/CaptionExport.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "core/Console.h"
#include "core/CoreEvents.h"
#include "core/Progress.h"
#include "core/ProgressStatus.h"
#include "core/Translate.h"
#include "engine/AAttrList.h"
#include "engine/APlayContext.h"
#include "engine/AncExpConsumer.h"
#include "engine/ProjectGlobals.h"
#include "engine/SequenceQueries.h"
#include "engine/Timecode.h"
#include "ftf/FTF.h"
#include "threads/ThreadControl.h"
#include "threads/TimeAPI.h"

#include "ImportExport/CaptionExport/ANCFrameElement.h"
#include "ImportExport/CaptionExport/CaptionPluginAccess.h"
#include "base/ErrorBoundary.h"

namespace {

constexpr const char* kKLHeaderRemovingToggle = "/Varnholt/EnableKLHeaderRemoving";
constexpr uint16_t kRasterWidth = 1920;
constexpr uint16_t kFieldHeight = 540;
constexpr uint16_t kFieldCount = 2;
constexpr uint32_t kPlayFlags = 0x1104000;
constexpr projType_t kProjectTypeOfExactRates = projType_t(26);

// Text beyond 1023 characters is cut, and the result is still terminated.
std::string Formatted(const char* format, int32_t a, int32_t b) {
    char text[1024];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

bool OnMainThread() {
    return Threads::ThreadControl::GetMainThread() ==
           Threads::ThreadControl::Self(nullptr, Threads::kThreadDefaultOptions);
}

// Project type 26 has no entry in the project-type table, so its code comes from the target
// format's true rate: a 59.94 target gives 7. Other types go through the table.
int32_t CaptionFrameRateCode(const APlayContext&) {
    const projType_t projectType = Qel_gProjType();
    if (projectType == kProjectTypeOfExactRates)
        return CaptionFrameRateCodeFromEditRate(
            QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate));
    return CaptionFrameRateCodeFromProjectType(projectType);
}

// The start timecode as text (null when the composition has none) and its
// drop-frame flag.
struct StartTimecode {
    std::optional<std::string> text;
    int32_t dropFrame = 0;
};

StartTimecode ReadStartTimecode(AComposition* composition) {
    timecode_t tc = TCGetDefault(0);
    bool missing = false;
    // A failed query leaves the default timecode.
    GuardXError(__FILE__, __LINE__,
                [&] { tc = GetNamedTC(composition, kNamedTCStart, 1, 0, &missing); });
    StartTimecode out;
    // With no start timecode the text stays empty and the drop-frame flag 0; ExportTo then passes
    // a null text to the processor.
    if (missing) return out;
    char text[32] = {};
    TCToStr(tc, text, sizeof text, 0);
    out.text = text;
    // The masked flag is passed on as it is, so a drop-frame timecode gives a nonzero value that
    // need not be 1.
    out.dropFrame = int32_t(tc.flags & kTimecodeDropFrame);
    return out;
}

}  // namespace

// A single export is clip 1 of 1, with progress running from 0 to the composition's own length.
CaptionExport::CaptionExport(AncSDK::IADPProcessor* processor, AComposition* composition)
    : CaptionExport(processor, composition, 1, 1, 0, composition->GetLength()) {}

// The offset and total place this clip within the progress of a whole batch: for the second of two
// 100-frame clips they are 100 and 200. The composition is read at once, so it must not be null,
// and it is held without a reference, so it must outlive the export. The processor may be null;
// ExportTo then creates the default one.
CaptionExport::CaptionExport(AncSDK::IADPProcessor* processor, AComposition* composition,
                             int32_t clipIndex, int32_t clipCount, int32_t progressOffset,
                             int32_t progressTotal)
    : mp_composition(composition),
      m_editRate(EditRateFromExactEditRate(composition->GetExactEditRate())),
      m_length(composition->GetLength()),
      mp_processor(processor),
      m_clipIndex(clipIndex),
      m_clipCount(clipCount),
      m_progressOffset(progressOffset),
      m_progressTotal(progressTotal) {
    if (mp_processor != nullptr) mp_processor->AddRef();
}

// The copy takes its own reference on the processor and carries over the frame count and the abort
// flag. The flag is atomic and cannot be copied directly, hence the explicit load.
CaptionExport::CaptionExport(const CaptionExport& other)
    : mp_composition(other.mp_composition),
      m_editRate(other.m_editRate),
      m_framesProcessed(other.m_framesProcessed),
      m_length(other.m_length),
      mp_processor(other.mp_processor),
      m_abort(other.m_abort.load()),
      m_clipIndex(other.m_clipIndex),
      m_clipCount(other.m_clipCount),
      m_progressOffset(other.m_progressOffset),
      m_progressTotal(other.m_progressTotal) {
    if (mp_processor != nullptr) mp_processor->AddRef();
}

CaptionExport& CaptionExport::operator=(const CaptionExport& other) {
    // The new reference first: the two may hold the same processor.
    if (other.mp_processor != nullptr) other.mp_processor->AddRef();
    if (mp_processor != nullptr) mp_processor->Release();
    mp_composition = other.mp_composition;
    m_editRate = other.m_editRate;
    m_framesProcessed = other.m_framesProcessed;
    m_length = other.m_length;
    mp_processor = other.mp_processor;
    m_abort.store(other.m_abort.load());
    m_clipIndex = other.m_clipIndex;
    m_clipCount = other.m_clipCount;
    m_progressOffset = other.m_progressOffset;
    m_progressTotal = other.m_progressTotal;
    return *this;
}

CaptionExport::~CaptionExport() {
    if (mp_processor != nullptr) mp_processor->Release();
}

// Both counts are overwritten with 50 whatever came in, and the answer does not depend on the
// abort flag; that is tested in the loop of ExportTo.
bool CaptionExport::ShouldContinueBufferingANCData(uint32_t& ahead, uint32_t& kept) {
    ahead = 50;
    kept = 50;
    return true;
}

// Handles one frame. Needs mp_processor to be set, which ExportTo sees to before the play starts.
// An XError raised for a packet or by a failed BeginFrame is kept by the guard, so it does not
// stop the play; it only turns the argument of EndFrame to false.
void CaptionExport::ProcessANCData(unsigned char* data, uint32_t size, uint32_t) {
    // The toggle tells the reader whether the buffer starts with the key or with the value. A
    // mismatch would shift the value by 20 bytes.
    ANCFrameReader reader(data, size, FTF_GetToggle(kKLHeaderRemovingToggle));
    const XError kept = GuardXError(__FILE__, __LINE__, [&] {
        if (NUXFAILED(mp_processor->BeginFrame(m_framesProcessed, reader.PacketCount())))
            +XError("CAPTIONEXPORT_DECODER_BEGINFRAME_FAILED");
        ADPPacketPayload store{};
        reader.ForEachPacket(
            store, [&](uint16_t index, ADPPacketHeader& header, ADPPacketPayload& payload) {
                mp_processor->ProcessPacket(index, &header, &payload);
            });
    });
    {
        // The kept error is made the current one while the processor ends the frame.
        const StSetCurrentException current(kept);
        mp_processor->EndFrame(kept.IsEmpty());
    }
    // Failed frames count as well. The counter is the index given to the next BeginFrame, so
    // skipping one would move all later captions a frame early.
    ++m_framesProcessed;
}

// The return value alone does not tell how the export went. A refusal before the play returns
// false and leaves errorText and userAborted untouched, a cancel returns false with userAborted
// set, and any other error during the play returns true with its code in errorText. A failure to
// get the component factory is thrown as its result code.
bool CaptionExport::ExportTo(const char16_t* path, std::string& errorText, bool& userAborted) {
    const int64_t start = Threads::TimeAPI::Now();
    if (path == nullptr) return false;
    // At most 24 hours of frames: at 25 frames per second the limit is 25 x 86400 = 2160000, and a
    // length equal to it still passes.
    if (m_length > int32_t(m_editRate * 86400)) return false;
    const std::string name = mp_composition->GetName();

    // A processor created here is kept in the member, so its reference is given back by the
    // destructor and a later call finds it in place.
    if (mp_processor == nullptr) {
        int32_t result = 0;
        NUXPtr<INUXComponentFactory> factory = GetCaptionComponentFactory(&result);
        if (NUXFAILED(result)) throw result;
        void* created = nullptr;
        result = factory->CreateComponent(AncSDK::CLSID_DefaultCaptionDecoder, nullptr,
                                          AncSDK::IID_IADPProcessor, &created);
        mp_processor = static_cast<AncSDK::IADPProcessor*>(created);
        if (NUXFAILED(result) || mp_processor == nullptr) {
            // A failing call may still have filled the pointer. It is released and then cleared,
            // or the destructor would release it a second time.
            if (mp_processor != nullptr) mp_processor->Release();
            mp_processor = nullptr;
            dprintf1("%s", "DefaultCaptionDecoder component could not be created.\n");
            return false;
        }
    }

    const std::optional<std::string> utf8Path = CaptionPathToUTF8(path);
    if (!utf8Path) return false;
    const StartTimecode timecode = ReadStartTimecode(mp_composition);

    // The consumer, the attribute list and the play context, released in
    // reverse order on every path.
    AObjPtr<AncExpConsumer> consumer;
    AObjPtr<AAttrList> attributes;
    AObjPtr<APlayContext> play;
    bool barOpen = false;
    bool result = false;
    const std::string text =
        m_clipCount > 1
            ? Formatted(stx_func("Converting 436M ANC Closed Caption data %d of %d Clip(s)"),
                        m_clipIndex, m_clipCount)
            : std::string(stx_func("Converting 436M ANC Closed Caption data..."));
    const bool mainThread = OnMainThread();

    // Everything that can raise during setup and play runs inside this guard, so the cleanup below
    // is reached with the error in hand.
    const XError kept = GuardXError(__FILE__, __LINE__, [&] {
        consumer.Reset(new AncExpConsumer(this, false));
        // The consumer list is ended by a null entry.
        AncExpConsumer* consumers[2] = {consumer.Get(), nullptr};
        attributes.Reset(AAttrList::New());
        AMediaPrefs* prefs = AMediaPrefs::New();
        if (prefs == nullptr) +XError("CAPTIONEXPORT_OUT_OF_MEMORY");
        prefs->SetVideoFormat(0, float(TrueNTSCEditRate(m_editRate)), kVideoFormat_None);
        attributes->SetAttribute("_MEDIA_PREFS", prefs, true);

        play.Reset(APlayContext::New(nullptr, reinterpret_cast<AConsumer**>(consumers), 1.0));
        play->SetAttributeList(attributes.Get());
        attributes.Release();  // the play context holds the list from here

        // Checked before the track group is set, so a composition without data track 1 ends as a
        // reported error and not as an empty play.
        if (mp_composition->FindTrackByLabel(NewTrackLabel(kTrackKindData, 1)) == nullptr)
            +XError("CAPTIONEXPORT_NO_DATA_TRACK");
        play->SetTrackGroup(mp_composition);
        PlayerParams params = play->GetPlayerParams();
        params.progressive = Qel_ProjectTypeUtils::ProjectTypeIsProgressive(Qel_gProjType());
        play->SetPlayerParams(params);
        play->SetExporting(true);

        const int32_t rateCode = CaptionFrameRateCode(*play);
        // The frame size is the same for every composition: 1920 wide and 540 x 2 = 1080 high.
        if (NUXFAILED(mp_processor->Init(utf8Path->c_str(),
                                         timecode.text ? timecode.text->c_str() : nullptr, rateCode,
                                         kRasterWidth, kFieldHeight * kFieldCount)))
            +XError("CAPTIONEXPORT_DECODER_INIT_FAILED");
        mp_processor->SetDropFrame(timecode.dropFrame);
        play->SetPlayRange(0, m_length, kPlayFlags, 100);
        if (NUXFAILED(mp_processor->BeginProcessing()))
            +XError("CAPTIONEXPORT_DECODER_BEGINPROCESSING_FAILED");

        // A bar is opened only while the position is below seven eighths of the total; with a
        // total of 800 none is opened from position 700 on. A bar already open keeps updating. The
        // product is formed in 64 bits because total x 7 can pass 32.
        const int32_t threshold = int32_t(int64_t(m_progressTotal) * 7 / 8);
        int32_t previous = m_progressOffset;
        while (true) {
            const int32_t position = int32_t(m_framesProcessed) + m_progressOffset;
            // The position equals the offset until a first frame has been processed, so no bar
            // appears before that. Threads other than the main one never touch the bar, and so
            // cannot see a cancel on it either.
            if (position != previous && mainThread) {
                if (!barOpen && position < threshold) {
                    UIstatReset();
                    barOpen = true;
                }
                // The user's cancel on the bar ends the play as a cancel.
                if (barOpen && DisplayTherm(text.c_str(), position, m_progressTotal, true))
                    +XError("BASE_USER_ABORT");
            }
            // The flag leaves the loop without raising, so the lines after the loop run as they do
            // for a finished play.
            if (m_abort.load()) break;
            const int64_t step = play->Step();
            // This is the position from before the step, so frames processed during the step show
            // as a change in the next round.
            previous = position;
            if (step == APlayContext::kPlayEnded) break;
        }
        // Read again because the last step may have processed more frames since the loop took its
        // position.
        const int32_t position = int32_t(m_framesProcessed) + m_progressOffset;
        if (barOpen) {
            if (position > 0) DisplayTherm(text.c_str(), position, m_progressTotal, false);
            // Earlier clips of a batch leave the bar up for the clips that follow.
            if (m_clipIndex == m_clipCount) UIstatClose();
        }
        m_progressOffset = position;
        result = true;
    });

    {
        // The kept error stays current while the processor finishes and the play is taken down.
        const StSetCurrentException current(kept);
        // Three outcomes are told apart here. An error other than a cancel still ends the
        // processing with true, as a clean run does, and is reported in errorText and on the
        // console. Only a cancel ends it with false.
        if (!kept.IsEmpty() && !kept.FindCode("BASE_USER_ABORT")) {
            errorText = kept.GetCode();
            mp_processor->EndProcessing(true);
            result = true;
            char line[1024];
            std::snprintf(line, sizeof line,
                          stx_func("ERROR: Decoding 436M ANC Closed Caption data from clip:\"%s\" "
                                   "- %d of %d frames processed. Preview may be missing or "
                                   "invalid.\n"),
                          name.c_str(), int32_t(m_framesProcessed), m_length);
            dprintf1("%s", line);
        } else if (!kept.IsEmpty()) {
            userAborted = true;
            m_abort.store(true);
            result = false;
            mp_processor->EndProcessing(false);
        } else {
            mp_processor->EndProcessing(true);
        }
        // A raise skips the closing code inside the guard, so the last clip's bar is closed here
        // instead.
        if (barOpen && !kept.IsEmpty() && m_clipIndex == m_clipCount) UIstatClose();
        // Covers an error raised before the play context took over the list.
        attributes.Release();
        // Stop has its own guard so that an error from it cannot prevent the releases that follow.
        // The play goes before the consumer because it was built on it.
        if (play) GuardXError(__FILE__, __LINE__, [&] { play->Stop(); });
        play.Release();
        consumer.Release();
    }
    if (kept.IsEmpty()) {
        // The clock counts microseconds: a difference of 3000000 is 3 seconds, and 1500 frames
        // then give 500 FPS. A difference of zero prints 0 instead of dividing by it.
        const double seconds = double(Threads::TimeAPI::Now() - start) / 1e6;
        char line[1024];
        std::snprintf(line, sizeof line,
                      "Decoded 436M ANC Closed Caption data from clip:\"%s\" - %d frames in %f "
                      "seconds at %f FPS.\n",
                      name.c_str(), m_length, seconds, seconds > 0 ? m_length / seconds : 0.0);
        dprintf1("%s", line);
    }
    return result;
}
