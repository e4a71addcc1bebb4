#pragma once

// The objects of an AAF file as the engine's AAF toolkit hands them out: the
// header with its mobs, a file mob's source-mob interface and its essence
// descriptor. An essence descriptor describes the engine's own media
// descriptor of the file mob (engine/AMediaDesc.h), the object the player
// plays; what only the file holds (the active format description, the
// multichannel-audio labels) lives on the AAF descriptor. Only what the
// writeback needs is declared here.

#include <cstdint>
#include <string>
#include <vector>

#include "nux/INUXUnknown.h"

class AMediaDesc;

// Mob search criteria: by mob kind (tag 2), file mobs (kind 2).
enum aafSearchTag_e : int32_t { kAAFByMobKind = 2 };
enum aafMobKind_e : int32_t { kAAFFileMob = 2, kAAFMasterMob = 3, kAAFCompMob = 4 };
struct aafSearchCrit_t {
    aafSearchTag_e searchTag = kAAFByMobKind;
    aafMobKind_e mobKind = kAAFFileMob;
};

// The enumeration's end.
constexpr int32_t AAFRESULT_NO_MORE_OBJECTS = static_cast<int32_t>(0x80120111);

inline constexpr _nuxUID IID_IAAFSourceMob =
    NUXUIDFromString("B1A21373-1A7D-11D2-BF78-00104BC9156D");
inline constexpr _nuxUID IID_IAAFDigitalImageDescriptor2 =
    NUXUIDFromString("F7B9D3BE-773E-4910-9888-C9C4D71561CC");

class IAAFDictionary : public INUXUnknown {
protected:
    ~IAAFDictionary() = default;
};

class IAAFEssenceDescriptor : public INUXUnknown {
public:
    // The engine's descriptor of the media; it lives as long as its file mob.
    virtual AMediaDesc* GetMediaDesc() = 0;
    // The multichannel-audio label subdescriptors (channel tag symbols, in
    // channel order); none for a picture or data descriptor.
    virtual std::vector<std::string> GetMCALabels() = 0;
    virtual int32_t SetMCALabels(const std::vector<std::string>& labels) = 0;

protected:
    ~IAAFEssenceDescriptor() = default;
};

// A picture descriptor's second interface (IID_IAAFDigitalImageDescriptor2).
class IAAFDigitalImageDescriptor2 : public INUXUnknown {
public:
    virtual int32_t SetActiveFormatDescriptor(uint8_t afd) = 0;
    // NUX_E_FAIL (and *afd untouched) while none is set.
    virtual int32_t GetActiveFormatDescriptor(uint8_t* afd) = 0;

protected:
    ~IAAFDigitalImageDescriptor2() = default;
};

class IAAFMob : public INUXUnknown {
public:
    virtual aafMobKind_e GetMobKind() = 0;
    virtual std::string GetName() = 0;  // UTF-8

protected:
    ~IAAFMob() = default;
};

class IAAFSourceMob : public INUXUnknown {
public:
    virtual int32_t GetEssenceDescriptor(IAAFEssenceDescriptor** out) = 0;

protected:
    ~IAAFSourceMob() = default;
};

class IEnumAAFMobs : public INUXUnknown {
public:
    // The next mob with a reference added; AAFRESULT_NO_MORE_OBJECTS at the end.
    virtual int32_t NextOne(IAAFMob** out) = 0;

protected:
    ~IEnumAAFMobs() = default;
};

class IAAFHeader : public INUXUnknown {
public:
    // The mobs that meet the criteria (every mob for null criteria), in the file's order.
    virtual int32_t GetMobs(const aafSearchCrit_t* criteria, IEnumAAFMobs** out) = 0;

protected:
    ~IAAFHeader() = default;
};
