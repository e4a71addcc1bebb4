/*
 * Chooses the encoder class from the record's video format and hands it to the caller as an owned
 * Encode. Make allocates the chosen class, and NotSupported is the shared way out for a null
 * record or an unknown format.
 */
#include "ImportExport/XdcamExport/EncodeFactory.h"

#include <cstdlib>
#include <new>

#include "core/Assert.h"

#include "ImportExport/XdcamExport/NvMxfD10Encode.h"
#include "ImportExport/XdcamExport/NvMxfDDvEncode.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDEncode.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDWithANCEncode.h"

namespace NvGenericXDCAM_MXF {
namespace {

template <class T>
std::unique_ptr<Encode> Make(const NvMxfComposition* composition) {
    // With nothrow, failing to allocate the object gives null, while exceptions from the
    // constructor still pass through.
    return std::unique_ptr<Encode>(new (std::nothrow) T(composition));
}

std::unique_ptr<Encode> NotSupported() {
    // The assertion's answer decides between aborting the process and returning null to the
    // caller.
    if (__FtlAssertFailed("this is not supported", __FILE__, __LINE__)) std::abort();
    return nullptr;
}

}  // namespace

std::unique_ptr<Encode> CreateXdcamEncoder(const NvMxfComposition* composition, bool withANC) {
    if (composition == nullptr) return NotSupported();
    switch (composition->GetVideoFormat()) {
        case ksVideoFormat_IMX50:
        case ksVideoFormat_IMX40:
        case ksVideoFormat_IMX30:
            return Make<D10Encode>(composition);
        case ksVideoFormat_DV25:
            return Make<DvEncode>(composition);
        case ksVideoFormat_LongGOP:
            if (withANC) return Make<XdcamHDEncodeWithANC>(composition);
            return Make<XdcamHDEncode>(composition);
        default:
            return NotSupported();
    }
}

}  // namespace NvGenericXDCAM_MXF
