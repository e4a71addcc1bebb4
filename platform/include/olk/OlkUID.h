#pragma once

// The MXF-via-AAF library's conversions between the component framework's
// 16-byte ids and the AAF library's SMPTE label record. Both hold a label in
// AAF order (label bytes 9-12 as the 32-bit part, 13-14 and 15-16 as the two
// 16-bit parts, then bytes 1-8); the conversions change the type, not the
// order. engine/NLEMXFLabel.h turns the record into a label in byte order.

#include <cstdint>

#include "nux/NUXUID.h"

struct AAF_SMPTE_UL {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

AAF_SMPTE_UL OlkConvertUIDtoSMPTEUL(const _nuxUID& id);
_nuxUID OlkConvertSMPTEULtoUID(const AAF_SMPTE_UL& label);
