#pragma once

// The texts of the aux records: into the caller's buffer, always terminated
// (a longer text is cut); every item ends with the caller's separator. A null
// buffer or a size of 0 gets nothing (E_INVALIDARG).

#include <cstdint>

#include "win/WinTypes.h"

#include "tslib/HDVAuxRead.h"

namespace NS_ParseTS3 {

HRESULT AuxVRecordText(const AuxVRecord& record, char* buffer, uint32_t size,
                       const char* separator);
HRESULT AuxVRecordText(const AuxVRecord& record, char16_t* buffer, uint32_t size,
                       const char16_t* separator);
HRESULT AuxARecordText(const AuxARecord& record, char* buffer, uint32_t size,
                       const char* separator);
HRESULT AuxARecordText(const AuxARecord& record, char16_t* buffer, uint32_t size,
                       const char16_t* separator);
const char* AuxVPictureKindName(const AuxVRecord& record);

// Separator null: carriage return and line feed.
HRESULT CameraPack1Text(const CameraPack1Values& values, char* buffer, uint32_t size,
                        const char* separator = nullptr);
HRESULT CameraPack2Text(const CameraPack2Values& values, char* buffer, uint32_t size,
                        const char* separator = nullptr);
HRESULT ShutterText(uint16_t value, char* buffer, uint32_t size, const char* separator);
HRESULT ImagingFrameRateText(uint8_t rate, char* buffer, uint32_t size,
                             const char* separator = nullptr);

// Shutter value -> denominator (1/x s): table 1, table 2, 0 both in turn.
bool ShutterDenominator(uint16_t value, uint32_t table, uint32_t* denominator);

HRESULT EmbeddedRecDateText(const EmbeddedPackRecord& record, char* buffer, uint32_t size);
HRESULT EmbeddedRecDateText(const EmbeddedPackRecord& record, char16_t* buffer, uint32_t size);
HRESULT EmbeddedRecTimeText(const EmbeddedPackRecord& record, char* buffer, uint32_t size);
HRESULT EmbeddedRecTimeText(const EmbeddedPackRecord& record, char16_t* buffer, uint32_t size);

HRESULT DVPKRecordText(const DVPKRecord& record, char* buffer, uint32_t size,
                       const char* separator);

}  // namespace NS_ParseTS3
