/*
 * Reads a caption file through a plug-in chosen by the file's extension and appends the data as a
 * clip on a data track of a composition. Init must succeed first: it opens the plug-in and keeps
 * it for ImportAncData. The starting timecode found by Init is handed back to the plug-in at
 * import, so a caller can replace it between the two calls. The override timecode goes to the new
 * file mob's timecode track instead. The import itself is a play from the plug-in's producer to a
 * consumer that writes the mob.
 */
#include "ImportExport/AncDataImport/AncDataImport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/Console.h"
#include "core/Dialog.h"
#include "core/Progress.h"
#include "core/ProgressStatus.h"
#include "core/Translate.h"
#include "engine/AConsumerWriter.h"
#include "engine/APlayContext.h"
#include "engine/ATrack.h"

#include "ImportExport/AncDataImport/AncPluginProducer.h"
#include "ImportExport/AncDataImport/AncPluginRegistry.h"
#include "ImportExport/CaptionExport/ANCFrameElement.h"
#include "ImportExport/CaptionExport/CaptionPluginAccess.h"
#include "base/ErrorBoundary.h"

namespace {

constexpr const char* kFactoryError =
    "AncData Import: Error obtaining the NUX Component Factory.\n";
constexpr uint32_t kPlayFlags = 0x10000400;
// For this project type the frame rate code comes from the exact edit rate; for the others it
// comes from the type itself.
constexpr projType_t kProjectTypeOfExactRates = projType_t(26);
constexpr size_t kStartingTCLimit = 15;

// The extension of the path's last component: the text after its last '.';
// empty when it has none.
std::string ExtensionOf(const std::string& path) {
    // A dot in a folder name does not count: "a.b/clip" gives an empty result, as does "clip.",
    // while "clip.SCC" gives "SCC" with its case kept.
    const size_t slash = path.find_last_of("/\\");
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < from) return std::string();
    return path.substr(dot + 1);
}

// The format goes through translation first, so a translated text must keep its one %s. Lines over
// 1023 characters are cut.
void PrintLine(const char* format, const std::string& name) {
    char line[1024];
    std::snprintf(line, sizeof line, stx_func(format), name.c_str());
    dprintf1("%s", line);
}

// Refused means the plug-in turned the file down before the composition was touched: ImportAncData
// then returns false instead of raising.
enum class PlayOutcome { Played, Refused };

}  // namespace

// A null path is stored as an empty one, and Init then fails for want of an extension.
AncDataImporter::AncDataImporter(const char16_t path[], projType_t projectType,
                                 ExactEditRate_t rate)
    : m_path(path != nullptr ? path : u""), m_projectType(projectType), m_rate(rate) {}

AncDataImporter::~AncDataImporter() = default;

// The caller's buffer needs room for 15 bytes, the longest text that is kept plus its terminator.
void AncDataImporter::GetStartingTC(char* text) const {
    if (text == nullptr) return;
    if (std::strlen(m_startingTC) < kStartingTCLimit)
        std::memcpy(text, m_startingTC, std::strlen(m_startingTC) + 1);
}

// The text is taken whole or not at all. Up to 14 characters fit, so "01:00:00:00" with its 11 is
// stored; 15 or more leave the old value in place.
void AncDataImporter::SetStartingTC(const char* text) {
    if (text == nullptr) return;
    const size_t length = strnlen(text, kStartingTCLimit);
    if (length >= kStartingTCLimit) return;
    std::memcpy(m_startingTC, text, length + 1);
}

void AncDataImporter::GetOverrideTC(timecode_t* tc) const {
    if (tc != nullptr) *tc = m_overrideTC;
}

void AncDataImporter::SetOverrideTC(const timecode_t* tc) {
    if (tc != nullptr) m_overrideTC = *tc;
}

// Members change after the plug-in has opened the file, so a false return leaves the earlier
// timecode and producer as they were.
bool AncDataImporter::Init() {
    const std::optional<std::string> path = CaptionPathToUTF8(m_path.c_str());
    if (!path) return false;
    const std::string extension = ExtensionOf(*path);
    _nuxUID classId{};
    if (extension.empty() || !GetAncPluginRegistry(extension, &classId)) return false;

    int32_t result = 0;
    NUXPtr<INUXComponentFactory> factory = GetCaptionComponentFactory(&result);
    if (NUXFAILED(result)) {
        dprintf1("%s", kFactoryError);
        return false;
    }
    NUXPtr<AncSDK::IADPProducer> producer;
    result =
        factory->CreateComponent(classId, nullptr, AncSDK::IID_IADPProducer, producer.OutVoid());
    if (NUXFAILED(result)) {
        dprintf1("%s", "AncData Import: Error obtaining the ADPProducer.\n");
        return false;
    }
    // Success without an object is raised as an exception, unlike the failures above, which return
    // false.
    if (!producer) throw NUX_E_NULLOBJECT;

    char timecode[AncSDK::kADPTimecodeBufferSize] = {};
    result = producer->Open(path->c_str(), 0, timecode);
    // The plug-in filled this buffer, so the last byte is forced to zero before strlen reads it.
    timecode[sizeof timecode - 1] = '\0';
    if (NUXFAILED(result)) return false;
    // A text that does not fit the field is no timecode of ours: it is not kept.
    std::memset(m_startingTC, 0, sizeof m_startingTC);
    if (std::strlen(timecode) < sizeof m_startingTC)
        std::memcpy(m_startingTC, timecode, std::strlen(timecode) + 1);
    mp_producer = std::move(producer);
    return true;
}

// A false return leaves the composition untouched. An error raised from here means the composition
// has been disposed of and the caller's pointer set to null.
bool AncDataImporter::ImportAncData(AComposition** composition, VolumeGroup* volumes) {
    if (composition == nullptr || *composition == nullptr || !mp_producer) return false;
    int32_t result = 0;
    const NUXPtr<INUXComponentFactory> factory = GetCaptionComponentFactory(&result);
    if (NUXFAILED(result)) {
        dprintf1("%s", kFactoryError);
        return false;
    }
    const std::optional<std::string> path = CaptionPathToUTF8(m_path.c_str());
    if (!path) return false;
    const int32_t rateCode = m_projectType == kProjectTypeOfExactRates
                                 ? CaptionFrameRateCodeFromEditRate(m_rate)
                                 : CaptionFrameRateCodeFromProjectType(m_projectType);
    const std::string name = (*composition)->GetName();
    const _TrackLabel_t label = NewTrackLabel(kTrackKindData, 1);

    AObjPtr<AncPluginProducer> producer;
    AObjPtr<AConsumer> consumer;
    AObjPtr<APlayContext> play;
    AConsumerWriter* writer = nullptr;
    PlayOutcome outcome = PlayOutcome::Played;

    const XError kept = GuardXError(__FILE__, __LINE__, [&] {
        int32_t frames = 0;
        const int32_t initResult =
            mp_producer->Init(path->c_str(), m_startingTC, rateCode, &frames);
        // This one result is shown to the user and raised, which costs the caller the composition;
        // other failures of Init are logged and return false.
        if (initResult == AncSDK::ADP_E_TIMECODE_RATE) {
            const std::string text =
                std::string(
                    "Invalid timecode frame position for the project frame rate in "
                    "file: ") +
                name +
                ". \nConvert the caption file to match the project frame rate and reimport, or "
                "switch to a 29.97 or greater frame rate project.";
            UIdialog(stx_func(text.c_str()), stx_func("OK"), 1, 0, nullptr, true, __FILE__);
            +XError("INVALID_TIMECODE_ANCDATA");
        }
        if (NUXFAILED(initResult)) {
            PrintLine("AncData Import: Error on initializing clip \"%s\".\n", name);
            outcome = PlayOutcome::Refused;
            return;
        }
        if (NUXFAILED(mp_producer->BeginProcessing())) {
            PrintLine("AncData Import: ADP Producer couldn't start processing clip \"%s\".\n",
                      name);
            outcome = PlayOutcome::Refused;
            return;
        }
        producer.Reset(
            new AncPluginProducer(mp_producer.Get(), label, EditRateFromExactEditRate(m_rate)));
        // Both this list and the consumer list end with a null, because the play gets no count.
        AProducer* producers[2] = {producer.Get(), nullptr};

        const MobID_t mobID = SMCreateFileMob(label, m_rate, frames);
        AComposition* fileMob = GetMobManProtocol()->FindMob(mobID);
        if (fileMob == nullptr) +XError("DATAMOD_CONSISTENCY_CHECK");
        AddTCAddressTrack(fileMob, frames, &m_overrideTC, nullptr);
        ATrack* track = (*composition)->FindTrackByLabel(label);
        // A track with this label is used again if there is one, so a second import is appended
        // after the first.
        if (track == nullptr) track = (*composition)->AddTrack(label);
        track->GetComponent()->Append(ASourceClip::New(m_rate, frames, fileMob, label, 0));
        if (volumes != nullptr && fileMob->GetMediaDesc() != nullptr)
            fileMob->GetMediaDesc()->SetFileName(volumes->MakeMediaLocation(name + ".anc"));

        consumer.Reset(ConsumerFromMobBuilder::NewConsumerFromMob(*composition, fileMob, label,
                                                                  label, label, nullptr));
        // The writer view of the consumer is needed for the progress figures and, after a failure,
        // to mark the import as failed.
        writer = dynamic_cast<AConsumerWriter*>(consumer.Get());
        if (writer == nullptr) +XError("DATAMOD_CONSISTENCY_CHECK");
        AConsumer* consumers[2] = {consumer.Get(), nullptr};

        play.Reset(APlayContext::New(producers, consumers, 1.0));
        play->SetTrackGroup(*composition);
        const char* text = stx_func("Importing Closed Caption data...");
        UIstatReset();
        play->SetPlayRange(0, frames, kPlayFlags, 100);
        while (play->Step() != APlayContext::kPlayEnded) {
            int32_t total = 0;
            int32_t position = 0;
            writer->GetProgress(&total, &position);
            // The frame being written, counted from 1; never past the total.
            const int32_t shown = std::min(position + 1, total);
            // The user's cancel on the bar ends the play as a cancel.
            if (DisplayTherm(text, shown, total, true)) +XError("BASE_USER_ABORT");
        }
        UIstatClose();
    });
    if (outcome == PlayOutcome::Refused) return false;

    {
        const StSetCurrentException current(kept);
        if (!kept.IsEmpty()) {
            // The writer is told of the failure before Stop runs below, so it already knows when
            // the play is closed.
            if (writer != nullptr && play) writer->SetImportFailed(true);
            if (!kept.FindCode("BASE_USER_ABORT")) {
                mp_producer->EndProcessing(false);
                PrintLine("AncData Import: Error. Unable to decode \"%s\"", name);
            }
        } else {
            mp_producer->EndProcessing(true);
        }
        // Close-down errors are logged and passed over: once the play has run
        // (and its clip has been completed) the composition is the host's.
        if (play) {
            GuardXError(__FILE__, __LINE__, [&] { play->Stop(); });
            // The clip is completed after a play without errors, once Stop has been called; a
            // failed or cancelled import skips this.
            if (kept.IsEmpty()) CompleteImport(play.Get(), *composition);
        }
        // The play was made from the consumer and the producer, so it is let go before them.
        play.Release();
        consumer.Release();
        producer.Release();
    }
    if (!kept.IsEmpty()) {
        // The composition may already hold part of the new clip, so it is disposed of as a whole,
        // and the error is raised once the caller's pointer no longer refers to it.
        DisposeMobAndDependencies(*composition, false, false);
        *composition = nullptr;
        xraisexerror(kept);
    }
    return true;
}
