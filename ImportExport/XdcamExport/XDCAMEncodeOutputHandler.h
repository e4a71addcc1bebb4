#pragma once

// The sinks of the engine's MPEG-2 encoder in an XDCAM HD export: each coded
// picture, in the order the encoder emits them, becomes the next content
// package with its sound elements (and, with ANC, its ANC element).

#include <cstdint>

#include "engine/EncodeOutputHandlers.h"

class Mux;

class XDCAMEncodeOutputHandler : public MPEGEncodeOutputHandler {
public:
    explicit XDCAMEncodeOutputHandler(Mux* mux);

    void OutputData(const uint8_t* data, int32_t size, const uint8_t* extra, int32_t extraLength,
                    bool last) override;

    // Pictures received: the frame number of the next package.
    int32_t GetPicturesReceived() const { return m_pictures; }

protected:
    // The picture's package and sound (steps shared by both handlers).
    void WritePackage(const uint8_t* data, int32_t size, const uint8_t* extra,
                      int32_t extraLength);

    Mux* mp_mux;
    int32_t m_pictures = 0;
};

class XDCAMEncodeWithANCOutputHandler : public XDCAMEncodeOutputHandler {
public:
    using XDCAMEncodeOutputHandler::XDCAMEncodeOutputHandler;

    void OutputData(const uint8_t* data, int32_t size, const uint8_t* extra, int32_t extraLength,
                    bool last) override;
};
