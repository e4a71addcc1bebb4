/*
 * Writes each coded picture from the encoder through the Mux as one frame: the picture first, then
 * its sound, then the ANC element where there is one. These steps share the frame number
 * m_pictures, which advances only after they have all returned, so a raised error leaves it
 * unchanged.
 */
#include "ImportExport/XdcamExport/XDCAMEncodeOutputHandler.h"

#include <cstring>
#include <vector>

#include "core/XError.h"

#include "ImportExport/XdcamExport/Mux.h"
#include "base/ErrorBoundary.h"

XDCAMEncodeOutputHandler::XDCAMEncodeOutputHandler(Mux* mux) : mp_mux(mux) {}

void XDCAMEncodeOutputHandler::WritePackage(const uint8_t* data, int32_t size,
                                            const uint8_t* extra, int32_t extraLength) {
    if (data == nullptr || size <= 0) {
        +XError("XDCAM: Pointer is NULL").AddParam("int32 frame", m_pictures);
    }
    // The picture in place, unless zero bytes follow it.
    std::vector<uint8_t> joined;
    const uint8_t* picture = data;
    uint32_t bytes = uint32_t(size);
    // Only the length of extra is used, not its bytes: a picture of 1000 bytes with extraLength 24
    // is written as 1024 bytes, the last 24 zero.
    if (extra != nullptr && extraLength > 0) {
        joined.assign(data, data + size);
        joined.resize(joined.size() + size_t(extraLength), 0);
        picture = joined.data();
        bytes += uint32_t(extraLength);
    }
    // The error is held until the joined copy has been emptied, then raised again, so a failed
    // picture gets no sound elements.
    const XError kept =
        QEL_GUARD([&] { mp_mux->WriteHDContentPackage(picture, bytes, m_pictures); });
    joined = {};
    if (!kept.IsEmpty()) xraisexerror(kept);
    mp_mux->WriteSoundElements(m_pictures, mp_mux->GetTotalFrameCount());
}

void XDCAMEncodeOutputHandler::OutputData(const uint8_t* data, int32_t size, const uint8_t* extra,
                                          int32_t extraLength, bool) {
    WritePackage(data, size, extra, extraLength);
    ++m_pictures;
}

void XDCAMEncodeWithANCOutputHandler::OutputData(const uint8_t* data, int32_t size,
                                                 const uint8_t* extra, int32_t extraLength,
                                                 bool) {
    WritePackage(data, size, extra, extraLength);
    // Must stay between WritePackage and the increment: the ANC element follows the frame's sound
    // and carries the same frame number.
    mp_mux->WriteANCElement(m_pictures);
    ++m_pictures;
}
