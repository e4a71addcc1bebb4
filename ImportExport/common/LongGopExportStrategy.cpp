/*
 * Holds the non-template helpers of the long-GOP strategies: picking the coded picture out of a
 * sample, showing progress and refusing a picture that has no handler.
 */
#include "ImportExport/common/LongGopExportStrategy.h"

#include "core/Progress.h"
#include "core/Translate.h"
#include "core/XError.h"

LongGopPicture LongGopPictureOf(NVS::AVideoSample* sample, const char* className) {
    // A null sample is treated like one without a compressed format.
    const NVS::CompressedFormat* cmpFrmt = sample ? sample->GetCompressedFormat(1) : nullptr;
    FTL_ASSERT(cmpFrmt);
    if (!cmpFrmt) {
        // The host said to go on: a picture left out would corrupt the stream.
        +XError("CORE_UNABLE_TO_DO")
             .AddParam("str className", className)
             .AddParam("str methodName", "ProcessSample")
             .AddParam("str preventedAction", "pass on a sample without a coded picture");
    }
    // Only the pointer and size are handed on, so the picture is usable no longer than the
    // sample's data.
    return {sample->GetData(1), cmpFrmt->size};
}

void ShowLongGopProgress(const char* text, int32_t done, int32_t total) {
    DisplayTherm(stx_func(text), done, total, true);
}

void RefuseWithoutOutputHandler(const char* className) {
    +XError("CORE_UNABLE_TO_DO")
         .AddParam("str className", className)
         .AddParam("str methodName", "ProcessSample")
         .AddParam("str preventedAction", "pass a picture on without an output handler");
}
