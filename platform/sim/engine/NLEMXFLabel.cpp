/*
 * Converts labels between a 16-byte array and the four-field AAF form, whose halves are swapped;
 * the two functions undo each other.
 */
#include "engine/NLEMXFLabel.h"

AAF_SMPTE_UL NLEMXF_SMPTE_UL_to_AAF_SMPTE_UL(const NLEMXF_SMPTE_UL& label) {
    const uint8_t* b = label.bytes;
    AAF_SMPTE_UL out{};
    // Bytes 8 to 15 are read most significant first, whatever the host's byte order: 01 02 03 04
    // gives 0x01020304.
    out.Data1 = uint32_t(b[8]) << 24 | uint32_t(b[9]) << 16 | uint32_t(b[10]) << 8 | b[11];
    out.Data2 = uint16_t(b[12] << 8 | b[13]);
    out.Data3 = uint16_t(b[14] << 8 | b[15]);
    for (int i = 0; i < 8; ++i) out.Data4[i] = b[i];
    return out;
}

NLEMXF_SMPTE_UL AAF_SMPTE_UL_to_NLEMXF_SMPTE_UL(const AAF_SMPTE_UL& label) {
    NLEMXF_SMPTE_UL out{};
    uint8_t* b = out.bytes;
    for (int i = 0; i < 8; ++i) b[i] = label.Data4[i];
    b[8] = uint8_t(label.Data1 >> 24);
    b[9] = uint8_t(label.Data1 >> 16);
    b[10] = uint8_t(label.Data1 >> 8);
    b[11] = uint8_t(label.Data1);
    b[12] = uint8_t(label.Data2 >> 8);
    b[13] = uint8_t(label.Data2);
    b[14] = uint8_t(label.Data3 >> 8);
    b[15] = uint8_t(label.Data3);
    return out;
}
