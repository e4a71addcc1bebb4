#pragma once

// Inside the Windows Media stand-in: its objects, its state and the ASF file
// its writer codes.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qelsim/Wm.h"
#include "wmsdk/MLang.h"
#include "wmsdk/WMSdk.h"

#include "sim/StandInObject.h"

namespace qelsim::detail {

// These specialisations tie an interface type to its IID, so that StandInObject can be given a
// plain list of interface types. An interface named in such a list needs its entry here, ahead of
// the class that uses it.
template <>
struct InterfaceId<IWMStreamConfig3> {
    static constexpr _nuxUID value = IID_IWMStreamConfig3;
};
template <>
struct InterfaceId<IWMVideoMediaProps> {
    static constexpr _nuxUID value = IID_IWMVideoMediaProps;
};
template <>
struct InterfaceId<IWMInputMediaProps> {
    static constexpr _nuxUID value = IID_IWMInputMediaProps;
};
template <>
struct InterfaceId<IWMPropertyVault> {
    static constexpr _nuxUID value = IID_IWMPropertyVault;
};
template <>
struct InterfaceId<IWMProfile3> {
    static constexpr _nuxUID value = IID_IWMProfile3;
};
template <>
struct InterfaceId<IWMProfileManager2> {
    static constexpr _nuxUID value = IID_IWMProfileManager2;
};
template <>
struct InterfaceId<IWMCodecInfo3> {
    static constexpr _nuxUID value = IID_IWMCodecInfo3;
};
template <>
struct InterfaceId<IWMWriter> {
    static constexpr _nuxUID value = IID_IWMWriter;
};
template <>
struct InterfaceId<IWMWriterAdvanced2> {
    static constexpr _nuxUID value = IID_IWMWriterAdvanced2;
};
template <>
struct InterfaceId<IWMHeaderInfo3> {
    static constexpr _nuxUID value = IID_IWMHeaderInfo3;
};
template <>
struct InterfaceId<IWMWriterPreprocessor> {
    static constexpr _nuxUID value = IID_IWMWriterPreprocessor;
};
template <>
struct InterfaceId<INSSBuffer3> {
    static constexpr _nuxUID value = IID_INSSBuffer3;
};
template <>
struct InterfaceId<IMultiLanguage> {
    static constexpr _nuxUID value = IID_IMultiLanguage;
};

}  // namespace qelsim::detail

namespace qelsim::wmsim {

detail::LiveCounter& LiveObjects();

// Counts the call against the fault plan and logs it with its answer.
template <class Body>
HRESULT Call(const char* name, std::string arguments, Body&& body);
std::optional<HRESULT> Scripted(const char* name);
void Log(const char* name, std::string arguments, HRESULT answer);

// On a planned fault the body does not run at all, so output parameters and state stay as they
// were. The log entry is made after the body, because it carries the answer.
template <class Body>
HRESULT Call(const char* name, std::string arguments, Body&& body) {
    if (auto fault = Scripted(name)) {
        Log(name, std::move(arguments), *fault);
        return *fault;
    }
    const HRESULT answer = body();
    Log(name, std::move(arguments), answer);
    return answer;
}

std::string GuidText(const GUID& guid);
std::string Hex(uint32_t value);

// Owns one reference to a COM-style object and releases it on destruction. There is no move
// constructor, so returning or moving a Ref may cost an AddRef and Release pair but keeps the
// count right.
template <class I>
class Ref {
public:
    Ref() = default;
    explicit Ref(I* p) : mp(p) {}  // takes the reference
    Ref(const Ref& o) : mp(o.mp) {
        if (mp) mp->AddRef();
    }
    // Taking the argument by value makes the copy first; the swap then leaves the old pointer in
    // o, whose destructor releases it. Self-assignment is therefore harmless.
    Ref& operator=(Ref o) {
        std::swap(mp, o.mp);
        return *this;
    }
    ~Ref() {
        if (mp) mp->Release();
    }
    I* get() const { return mp; }
    I* operator->() const { return mp; }
    explicit operator bool() const { return mp != nullptr; }
    // Hands the reference to the caller without a Release. It is used to fill interface output
    // parameters, whose receiver must release them.
    I* Detach() { return std::exchange(mp, nullptr); }
    // For a borrowed pointer: adds a reference of its own, where the constructor would take over
    // the caller's.
    static Ref Share(I* p) {
        if (p) p->AddRef();
        return Ref(p);
    }

private:
    I* mp = nullptr;
};

// One stream configuration (and an input's media properties): its media type
// as the record and the format block's bytes.
struct StreamData {
    // The writer tells audio from other streams by this field. The type field has a majortype of
    // its own, which SetInputProps compares with this one.
    GUID major{};
    uint16_t number = 0;
    std::u16string name, connection, language;
    uint32_t bitrate = 0, bufferWindow = 0, quality = 0;
    int64_t maxKeyFrameSpacing = 0;
    std::vector<GUID> extensions;
    std::vector<uint16_t> extensionSizes;
    std::vector<std::string> properties;
    WmMediaType type{};
};

// One class serves as stream configuration and as input properties, which lets the writer hand out
// a WmStream as IWMInputMediaProps and find it again by dynamic_cast.
class WmStream final : public detail::StandInObject<IWMStreamConfig3, IWMVideoMediaProps,
                                                    IWMInputMediaProps, IWMPropertyVault> {
public:
    explicit WmStream(StreamData data) : StandInObject(&LiveObjects()), m_data(std::move(data)) {}
    // The reference lasts only as long as the object, so the writer copies what it keeps.
    const StreamData& Data() const { return m_data; }

    HRESULT GetStreamType(GUID* type) override;
    HRESULT GetStreamNumber(WORD* number) override;
    HRESULT SetStreamNumber(WORD number) override;
    HRESULT GetStreamName(WCHAR* name, WORD* length) override;
    HRESULT SetStreamName(const WCHAR* name) override;
    HRESULT GetConnectionName(WCHAR* name, WORD* length) override;
    HRESULT SetConnectionName(const WCHAR* name) override;
    HRESULT GetBitrate(DWORD* bitrate) override;
    HRESULT SetBitrate(DWORD bitrate) override;
    HRESULT GetBufferWindow(DWORD* milliseconds) override;
    HRESULT SetBufferWindow(DWORD milliseconds) override;
    HRESULT AddDataUnitExtension(GUID extension, WORD size, const BYTE* info,
                                 DWORD infoSize) override;
    HRESULT SetLanguage(const WCHAR* rfc1766) override;
    HRESULT GetLanguage(WCHAR* rfc1766, WORD* length) override;
    HRESULT GetType(GUID* type) override;
    HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override;
    HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override;
    HRESULT GetMaxKeyFrameSpacing(LONGLONG* time) override;
    HRESULT SetMaxKeyFrameSpacing(LONGLONG time) override;
    HRESULT GetQuality(DWORD* quality) override;
    HRESULT SetQuality(DWORD quality) override;
    HRESULT SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                        DWORD size) override;

protected:
    void* FindInterface(const _nuxUID& iid) override;

private:
    StreamData m_data;
};

Ref<WmStream> NewStream(StreamData data);
// The name and streams of one of the stand-in's profiles; false for another object.
bool ProfileContents(IWMProfile* profile, std::u16string& name, std::vector<StreamData>& streams);
StreamData DefaultStream(const GUID& major);

// A PRX document's streams; nullopt when it is not one the stand-in reads.
std::optional<std::vector<StreamData>> ParsePrx(std::u16string_view text);

// The writer's ASF output.
class AsfOutput {
public:
    struct Input {
        WmMediaType type;
        std::string language;  // RFC 1766
        // Both stay 0 when no aspect attribute was added for the stream.
        int32_t aspectX = 0, aspectY = 0;
    };
    // Opens the file; raises std::runtime_error.
    AsfOutput(const std::string& posixPath, const std::vector<Input>& inputs);
    // Defined where Impl is complete, since unique_ptr cannot delete an incomplete type.
    ~AsfOutput();
    // May throw; the writer turns a std::exception from here into NS_E_INVALID_DATA.
    void Write(uint32_t input, uint64_t time, const uint8_t* data, size_t size);
    void Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> mp_impl;
};

// Records of the state (qelsim/Wm.h).
struct Records {
    std::vector<WmStreamRecord> profileStreams;
    std::string profileName;
    std::vector<WmMediaType> inputTypes;
    // Entries read "input:name=value/type" for input settings and
    // "stream:name=value/type/language" for header attributes.
    std::vector<std::string> settings;
    std::vector<WmSampleRecord> samples;
    // Keyed by input; an input without an entry is answered with 2 passes.
    std::map<uint32_t, uint32_t> maxPasses;
    std::vector<WmLanguage> languages;
};
// The state is shared by all writers: SetProfile replaces the profile lists, while settings and
// samples pile up until a reset.
Records& State();
WmStreamRecord RecordOf(const StreamData& data);
std::string Utf8(std::u16string_view text);
std::u16string Utf16(std::string_view text);

}  // namespace qelsim::wmsim
