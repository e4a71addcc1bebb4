/*
 * Checks the compositions of a write session before export and turns a problem into a reported
 * error, a console line or a dialog. CheckSessionSequences runs ValidateSessionCompositions first
 * and goes on to CheckOfflineAndProxyMedia only when that passes and the export list is not empty.
 * Compositions are compared with the output rate held in the session, so that rate must be
 * resolved beforehand. Those marked as made for the export also have their source clips walked by
 * CheckSourceEditRateVisitor.
 */
#include "ImportExport/IXAExport/SequenceValidation.h"

#include <cstdlib>
#include <string>

#include "core/XError.h"
#include "engine/ProjectGlobals.h"

#include "ImportExport/IXAExport/IXAMessages.h"
#include "ImportExport/IXAExport/WritebackBehavior.h"
#include "base/LogicAssert.h"

namespace {

constexpr int32_t kWholeComposition = 0x7FFFFFFF;
// Capability bit 0 set: the writer takes compositions without video.
constexpr uint32_t kWriterCapVideoOptional = 0x1;

constexpr const char* kEditRateMismatch =
    "Edit rate of the sequence does not match the edit rate in the shim.";
constexpr const char* kProjectRateMismatch = "Doesn't match the edit rate of the current project.";
constexpr const char* kNoVideo =
    "Your selection contains one or more clips that do not contain video.\nThe chosen plug-in "
    "requires video on every clip being exported.";

// The attribute is text read as a decimal number: "1" gives true, while a missing attribute, "0"
// or text that does not start with a number gives false.
bool IsExportSequence(const AComposition* composition) {
    std::string value;
    return composition->GetAttribute(kAttrIxaExportSequence, value) &&
           std::strtol(value.c_str(), nullptr, 10) != 0;
}

double ProjectEditRate() {
    return EditRateFromExactEditRate(
        QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate));
}

}  // namespace

bool CheckSourceEditRateVisitor::VisitSourceClip(ASourceClip* component) {
    const AComposition* clip = component->GetSourceMob();
    // Only master clips are judged. Returning false for anything else lets the walk go on to the
    // next clip.
    if (clip == nullptr || clip->GetMobKind() != AComposition::kMasterMob) return false;
    const double clipRate = EditRateFromExactEditRate(clip->GetExactEditRate());
    // A clip must match both rates. With a project and clip at 24 and an output at 25, this test
    // passes and the next one sets mismatch. The flag is never reset, so each walk needs a new
    // visitor.
    if (!EqualEditRate(clipRate, ProjectEditRate())) {
        mismatch = true;
    } else if (!mismatch && !EqualEditRate(clipRate, rate)) {
        mismatch = true;
    }
    return mismatch;
}

bool ValidateSessionCompositions(WritebackBehavior& behavior, WriteSession* writeSessionData) {
    QEL_LOGIC_ASSERT(writeSessionData);
    uint32_t capabilities = 0;
    // Without the capabilities it is unknown whether video is required, so a failed call refuses
    // the whole session.
    if (NUXFAILED(writeSessionData->mediaWriter->GetWriterCapabilities(&capabilities))) {
        behavior.ReportError("Failed GetWriterCapabilities().");
        return false;
    }
    const bool needsVideo = (capabilities & kWriterCapVideoOptional) == 0;
    // A session without a valid output rate matches no composition.
    const bool rateKnown = writeSessionData->editRateDen > 0;
    // The cast keeps the fraction: 30000/1001 gives about 29.97, where integer division would give
    // 29.
    const double outputRate =
        rateKnown ? double(writeSessionData->editRateNum) / writeSessionData->editRateDen : 0.0;

    bool someEmpty = false;
    const CAvList* compositions = writeSessionData->exportMobs.Get();
    for (int32_t i = 0; compositions != nullptr && i < compositions->GetCount(); ++i) {
        AComposition* composition = compositions->Get(i);
        // Tested before the rates and tracks, so an empty sequence is told only as empty and the
        // loop still checks the rest.
        if (composition->GetLength() == 0) {
            PrintIXAConsoleLine("Sequence \"" + FirstCharacters(composition->GetName(), 300) +
                                "\" cannot be committed because it is empty.");
            someEmpty = true;
            continue;
        }
        if (!rateKnown || !EqualEditRate(EditRateFromExactEditRate(composition->GetExactEditRate()),
                                         outputRate)) {
            behavior.ReportError(kEditRateMismatch);
            return false;
        }
        if (IsExportSequence(composition)) {
            CheckSourceEditRateVisitor visitor(outputRate);
            CMVisitComponents(composition, visitor, 0, kWholeComposition);
            if (visitor.mismatch) {
                behavior.ReportError(kProjectRateMismatch);
                return false;
            }
        }
        // Track numbers count from 1: any video track will do.
        if (needsVideo && composition->GetNumTracksOfKind(kTrackKindVideo) == 0) {
            behavior.ReportError(kNoVideo);
            return false;
        }
    }
    // Reached only when no other check refused; an earlier refusal leaves just the console lines
    // for the empty sequences.
    if (someEmpty) {
        ShowIXADialog("Some sequences could not be committed.  Please see the console for details.",
                      "OK");
        return false;
    }
    return true;
}

bool CheckOfflineAndProxyMedia(WriteSession* writeSessionData, bool ask, bool& mediaOffline) {
    mediaOffline = false;
    const CAvList* compositions = writeSessionData->exportMobs.Get();
    if (compositions == nullptr) return true;
    for (int32_t i = 0; i < compositions->GetCount(); ++i) {
        AComposition* composition = compositions->Get(i);
        const int32_t status = GetOfflineStatus(composition, nullptr);
        // The first composition that is not online decides the outcome: choosing to continue
        // covers the later ones without another question.
        if (status == kOfflineStatusOnline) continue;
        std::string text = "The sequence \"" + FirstCharacters(composition->GetName(), 255);
        if (!ask) {
            ShowIXADialog(text + "\" has offline media. Writeback failed.", "OK");
            return false;
        }
        if (status == kOfflineStatusProxyOnly) {
            text =
                "Some of the clips don't have high resolution video available. Would you like to "
                "export using proxy video resolution?";
        } else {
            text += "\" contains offline media. Continue exporting or abort?";
        }
        if (ShowIXADialog(text, "Abort | Continue", 1) == 1) +XError("BASE_USER_ABORT");
        mediaOffline = true;
        return true;
    }
    return true;
}

SequenceCheck CheckSessionSequences(WritebackBehavior& behavior, WriteSession* writeSessionData,
                                    bool ask) {
    if (!ValidateSessionCompositions(behavior, writeSessionData)) return SequenceCheck::Refused;
    if (writeSessionData->exportMobs->IsEmpty()) return SequenceCheck::Passed;
    // False comes back only when ask is false, because an abort in the dialog raises instead of
    // returning.
    return CheckOfflineAndProxyMedia(writeSessionData, ask, writeSessionData->mediaOffline)
               ? SequenceCheck::Passed
               : SequenceCheck::MediaOffline;
}
