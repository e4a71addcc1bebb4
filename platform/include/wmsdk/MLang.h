#pragma once

// The system's multi-language component as the Windows Media export uses it:
// LCIDs, their RFC 1766 names and the enumeration of the system's languages.

#include "win/Bstr.h"
#include "wmsdk/WMSdk.h"

inline constexpr WMIID CLSID_CMultiLanguage =
    NUXUIDFromString("275C23E2-3747-11D0-9FEA-00AA003F8646");
inline constexpr WMIID IID_IMultiLanguage =
    NUXUIDFromString("275C23E1-3747-11D0-9FEA-00AA003F8646");
constexpr DWORD CLSCTX_ALL = 0x17;

struct RFC1766INFO {
    LCID lcid;
    WCHAR wszRfc1766[6];
    WCHAR wszLocaleName[32];
};

class IEnumRfc1766 : public INUXUnknown {
public:
    // S_OK with *fetched entries, S_FALSE (1) at the end.
    virtual HRESULT Next(ULONG count, RFC1766INFO* entries, ULONG* fetched) = 0;
    virtual HRESULT Reset() = 0;
};

class IMultiLanguage : public INUXUnknown {
public:
    // A new BSTR (freed with SysFreeString).
    virtual HRESULT GetRfc1766FromLcid(LCID lcid, BSTR* rfc1766) = 0;
    virtual HRESULT EnumRfc1766(IEnumRfc1766** enumerator) = 0;
};

// Only the multi-language class is registered.
HRESULT CoCreateInstance(const WMIID& clsid, INUXUnknown* outer, DWORD context, const WMIID& iid,
                         void** out);
