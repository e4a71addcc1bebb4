#pragma once

// GUIDs: the 128-bit identifier and the system's generator of fresh ones.

#include "win/WinTypes.h"

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend bool operator==(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;

// A fresh random (version 4) GUID. Never fails for a valid pointer;
// E_POINTER for a null one.
HRESULT CoCreateGuid(GUID* guid);

// The 16 bytes of a GUID as Windows keeps them in memory: the three leading
// fields little-endian, then Data4 as it is. Files take GUID bytes from here,
// never from a copy of the struct.
void GuidToBytes(const GUID& guid, uint8_t out[16]);
GUID GuidFromBytes(const uint8_t in[16]);
