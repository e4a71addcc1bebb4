// The writer object's construction, its settings keys and the choice of the
// profile: a system template, a PRX file or a custom profile built from the
// setting's profile objects; the SMPTE time-code extension and the stream
// language through the system's language table.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Files.h"
#include "core/Translate.h"
#include "wmsdk/MLang.h"

#include "ImportExport/WMExport/WMExportImpl.h"
#include "base/ErrorBoundary.h"

namespace {

// Keys of the whole export take this prefix, those of a profile object take the object's own, and
// the object count and the entry names take none.
constexpr std::string_view kGlobalPrefix = "WM";
constexpr size_t kPrefixBytes = 128;  // a profile object's prefix, terminator included
// Leaves 15 characters: "29.97" fits, while the 16 of "29.9700299700299" are refused rather than
// cut.
constexpr size_t kDecimalBytes = 16;  // a decimal value's text, terminator included
constexpr size_t kPrxPathBytes = 261;
// A PRX document is a few kilobytes; anything beyond this is not one.
constexpr int64_t kMaxPrxBytes = 1 << 20;
constexpr WORD kSmpteExtensionBytes = 14;

// Keys under which the profile objects' video values go into the export setting.
constexpr std::string_view kKeyFrameRate = "WMFrameRate";
constexpr std::string_view kKeyQuality = "WMQuality";
constexpr std::string_view kKeyKeyFrameSpacing = "WMKeyFrameSpacing";

}  // namespace

// --- keys ---------------------------------------------------------------------------------

std::string WMExportImpl::MakeProfileKey(std::string_view prefix, std::string_view name) {
    std::string key(prefix);
    key += name;
    return key;
}

// A missing key returns false and leaves *out as it was, so callers preset a default and may
// ignore the result. LoadSystemProfile relies on this for its version menu.
bool WMExportImpl::GetProfileInt(std::string_view prefix, std::string_view name,
                                 int32_t* out) const {
    int32_t value = 0;
    if (!mp_exportSetting->GetInt(MakeProfileKey(prefix, name), value)) return false;
    if (out != nullptr) *out = value;
    return true;
}

// A missing key is an ordinary false, but a value that does not fit raises. The capacity counts
// the terminator, so 128 admits 127 bytes; an embedded null is refused because a reader of c_str()
// would stop there.
bool WMExportImpl::GetProfileText(std::string_view prefix, std::string_view name, std::string* out,
                                  size_t capacity) const {
    std::string value;
    if (!mp_exportSetting->GetText(MakeProfileKey(prefix, name), value)) return false;
    // The value has to fit its buffer with its terminator; a cut one would
    // name another object or another number.
    if (value.size() >= capacity || value.find('\0') != std::string::npos) {
        +XError("WM_PROFILE_VALUE_TOO_LONG")
             .AddParam("str key", MakeProfileKey(prefix, name))
             .AddParam("int32 capacity", int32_t(capacity));
    }
    if (out != nullptr) *out = value;
    return true;
}

// Asks for a stored number first and falls back to a decimal text under the same key, so a setting
// may hold either form. Text that does not begin with a number gives 0.
bool WMExportImpl::GetProfileDouble(std::string_view prefix, std::string_view name,
                                    double* out) const {
    double value = 0;
    if (mp_exportSetting->GetDouble(MakeProfileKey(prefix, name), value)) {
        if (out != nullptr) *out = value;
        return true;
    }
    std::string text;
    if (!GetProfileText(prefix, name, &text, kDecimalBytes)) return false;
    if (out != nullptr) *out = std::strtod(text.c_str(), nullptr);
    return true;
}

// --- construction -------------------------------------------------------------------------

WMExportImpl::WMExportImpl(const PrecomputeChooser* chooser, IExportSetting* setting,
                           std::set<std::string>* stopIfs)
    : m_mixdownFormat(kMixdownNone), mp_stopIfs(stopIfs) {
    // The setting has to be stored before the profile objects are read, because every key lookup
    // goes through mp_exportSetting. Only that last step is guarded and reported; errors of the
    // profile manager and the language table leave the constructor as raised.
    if (setting == nullptr) +XError("WindowsMediaExport: pExpSetting == NULL");
    InitProfileManager();
    setting->SetFullFrame(true);
    setting->SetFieldOrder(1);
    mp_exportSetting = setting;
    mp_chooser = chooser;
    BuildLCIDTable();
    XError kept = GuardXError(__FILE__, __LINE__, [&] { ReadProfileObjectsIntoSetting(); });
    if (!kept.IsEmpty()) Report(kept);
}

// Puts the profile state back to empty before it asks for a new manager, releasing the old profile
// ahead of the manager it came from. If the creation fails, nothing of an earlier choice remains.
void WMExportImpl::InitProfileManager() {
    mp_profile.Reset();
    mp_prxFile.reset();
    mp_profileManager.Reset();
    m_languages.clear();
    m_audioChannels = 0;
    m_mixdownFormat.SetFormat(kMixdownNone);
    if (FAILED(WMCreateProfileManager(mp_profileManager.Out())))
        +XError("WM_WMCreateProfileManager_FAILED");
}

// Walks the system's enumeration twice, once to count and once to fill. The order is kept, because
// a language menu value is a position in this table. COM has to be initialised on the calling
// thread.
void WMExportImpl::BuildLCIDTable() {
    auto fail = [] { +XError("COULD_NOT_CREATE_LCID_TABLE"); };
    WMPtr<IMultiLanguage> language;
    if (FAILED(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_ALL, IID_IMultiLanguage,
                                language.OutVoid())))
        fail();
    WMPtr<IEnumRfc1766> entries;
    if (FAILED(language->EnumRfc1766(entries.Out()))) fail();
    // An entry counts when its LCID differs from the last one counted.
    auto walk = [&](size_t limit, auto&& take) {
        // Starting from 0 means that a leading entry with LCID 0 is not counted either. Only
        // neighbours are compared: 9, 9, 1033 gives two entries, whereas 9, 1033, 9 gives three.
        LCID last = 0;
        size_t counted = 0;
        while (counted < limit) {
            RFC1766INFO entry{};
            ULONG fetched = 0;
            const HRESULT hr = entries->Next(1, &entry, &fetched);
            if (FAILED(hr) || hr == S_FALSE || fetched != 1) break;
            if (entry.lcid == last) continue;
            last = entry.lcid;
            take(entry.lcid);
            ++counted;
        }
        return counted;
    };
    const size_t count = walk(SIZE_MAX, [](LCID) {});
    // The first walk left the enumerator at its end; without the reset the second would find
    // nothing and the table would stay empty.
    if (FAILED(entries->Reset())) fail();
    // The second walk fills no more than the first one counted.
    m_languages.reserve(count);
    walk(count, [&](LCID lcid) { m_languages.push_back(lcid); });
}

// Object 3 is looked up under "WM_ProfObjectEntry3", and the text found there becomes the prefix
// of that object's own keys. The prefix is a member that each call overwrites, so an object's
// values have to be read before the next object is opened.
void WMExportImpl::ReadProfileObject(int32_t n) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%s%d", "WM_ProfObjectEntry", n);
    if (!GetProfileText("", entry, &m_profileObjectPrefix, kPrefixBytes))
        +XError("WM_COULD_NOT_FIND_PROFILE_OBJECT_TYPE_INDEX");
}

// Only objects of type 2 write to the setting. With several of them the last one wins, since all
// write the same keys, and a value missing from an object is written as 0.
void WMExportImpl::ReadProfileObjectsIntoSetting() {
    int32_t count = 0;
    if (!GetProfileInt("", "WM_ProfObjectsCount", &count)) +XError("WM_NO_PROFILE_SETTINGS_FOUND");
    for (int32_t n = 1; n <= count; ++n) {
        ReadProfileObject(n);
        int32_t type = 0;
        if (!GetProfileInt(m_profileObjectPrefix, "WM_ProfObjType", &type))
            +XError("WM_COULD_NOT_FIND_PROFILE_OBJECT_TYPE_INDEX");
        if (type != 2) continue;
        int32_t height = 0, width = 0, quality = 0;
        double fps = 0, keyFrame = 0;
        GetProfileInt(m_profileObjectPrefix, "WM_V_HeightIE", &height);
        GetProfileInt(m_profileObjectPrefix, "WM_V_WidthIE", &width);
        GetProfileDouble(m_profileObjectPrefix, "WM_V_FPSIE", &fps);
        GetProfileInt(m_profileObjectPrefix, "WM_V_QualityIE", &quality);
        GetProfileDouble(m_profileObjectPrefix, "WM_V_KeyframeIE", &keyFrame);
        mp_exportSetting->SetDestHeight(int16_t(height));
        mp_exportSetting->SetDestWidth(int16_t(width));
        mp_exportSetting->SetDouble(kKeyFrameRate, fps);
        mp_exportSetting->SetInt(kKeyQuality, quality);
        // The key frame value loses its fraction here: 3.9 is stored as 3.
        mp_exportSetting->SetInt(kKeyKeyFrameSpacing, int32_t(keyFrame));
    }
}

// --- the profile --------------------------------------------------------------------------

void WMExportImpl::ChooseProfile(std::set<std::string>* stopIfs) {
    mp_stopIfs = stopIfs;
    XError kept = GuardXError(__FILE__, __LINE__, [&] {
        int32_t templates = 0, prx = 0;
        // The template choice is tested first and wins when both keys are set. With neither set,
        // or both stored as 0, the profile is built from the objects.
        if (GetProfileInt(kGlobalPrefix, "WM_TemplatesRB", &templates) && templates != 0) {
            LoadSystemProfile();
        } else if (GetProfileInt(kGlobalPrefix, "WM_PRXRB", &prx) && prx != 0) {
            LoadPRXProfile();
        } else {
            CreateCustomProfile();
        }
    });
    if (kept.IsEmpty()) return;
    // An abort has already been shown, so it passes on unchanged before any text is made of it.
    if (kept.FindCode("BASE_USER_ABORT")) xraisexerror(kept);
    char text[256];
    kept.ExpandString(text, true);
    // An unattended export gets the expanded message as the error itself, with its parameters
    // already filled in.
    if (stopIfs != nullptr) +XError(text);
    Report(kept);
}

void WMExportImpl::LoadSystemProfile() {
    int32_t versionMenu = 1, menu = 0;
    GetProfileInt(kGlobalPrefix, "WM_TemplatesVrsnMenu", &versionMenu);
    GetProfileInt(kGlobalPrefix, "WM_TemplatesMenu", &menu);
    // Only menu value 2 selects version 7.0. Every other value, including the preset 1 of a
    // missing key, selects 8.0.
    const WMT_VERSION version = versionMenu == 2 ? WMT_VER_7_0 : WMT_VER_8_0;
    WMPtr<IWMProfileManager2> manager;
    if (FAILED(mp_profileManager->QueryInterface(IID_IWMProfileManager2, manager.OutVoid())))
        +XError("WM_QI_IID_IWMProfileManager2_FAILED");
    // Has to come before the load, because a system profile's index counts within the version set
    // here.
    if (FAILED(manager->SetSystemProfileVersion(version)))
        +XError("WM_SetSystemProfileVersion_FAILED");
    // The menu counts from 1 and the SDK from 0, so entry 3 loads index 2. A missing key leaves 0,
    // which the first test stops before the subtraction could wrap to a huge index.
    if (menu < 1 || FAILED(manager->LoadSystemProfile(DWORD(menu - 1), mp_profile.Out())))
        +XError("Windows Media System Profile could not be loaded");
}

void WMExportImpl::LoadPRXProfile() {
    std::string path;
    if (!GetProfileText("", "WM_PRXFileCaption", &path, kPrxPathBytes)) return;
    mp_prxFile.reset(AFileLocator::New());
    mp_prxFile->SetPath(path.c_str());
    if (!mp_prxFile->Exists()) +XError("WM_PRX_FILE_SIZE_0");
    UniqueFileRec file(NVOpenFile(*mp_prxFile, kFileOpenRead, 0x124));
    if (!file) +XError("WM_PRX_FILE_SIZE_0");
    const int64_t length = NVGetFileSize(file.get());
    if (length <= 0) +XError("WM_PRX_FILE_SIZE_0");
    // UTF-16 text has an even length; a document beyond the cap is no profile.
    if (length > kMaxPrxBytes) +XError("WM_PRX_FILE_TOO_LARGE").AddParam("int64 length", length);
    if (length % 2 != 0) +XError("WM_PRX_FILE_NOT_UTF16").AddParam("int64 length", length);
    // The length is in bytes and the string in two-byte units: 2048 bytes make 1024 units. The
    // string supplies the terminator that LoadProfileByData needs, and the size cap above keeps
    // the cast to int32_t within range.
    std::u16string text(size_t(length / 2), u'\0');
    const int32_t read = NVReadFile(file.get(), text.data(), int32_t(length), 0, kFilePosStart);
    file.reset();
    // A short read is an error too, since the rest of the buffer would still be zeros and the
    // document would end early.
    if (read != length) +XError("WM_PRX_FILE_SIZE_0");
    if (FAILED(mp_profileManager->LoadProfileByData(text.c_str(), mp_profile.Out())))
        +XError("WM_LoadProfileByData_FAILED");
}

// Starts from an empty profile and adds one stream for each audio or video object, in the order of
// the entries. An error part way raises, leaving the streams added so far in mp_profile.
void WMExportImpl::CreateCustomProfile() {
    int32_t count = 0;
    if (!GetProfileInt("", "WM_ProfObjectsCount", &count)) +XError("WM_NO_PROFILE_SETTINGS_FOUND");
    if (FAILED(mp_profileManager->CreateEmptyProfile(WMT_VER_9_0, mp_profile.Out())))
        +XError("WM_CreateEmptyProfile_FAILED");
    WMPtr<IWMProfile3> profile3;
    if (FAILED(mp_profile->QueryInterface(IID_IWMProfile3, profile3.OutVoid())))
        +XError("WM_QI_IID_IWMProfile3_FAILED");
    if (FAILED(mp_profileManager->QueryInterface(IID_IWMCodecInfo3, mp_codecInfo.OutVoid())))
        +XError("WM_QI_IID_IWMCodecInfo3_FAILED");
    // Counts streams, not objects: types 1, 4, 2 give stream 1 for the audio and stream 2 for the
    // video. The number rises only when a stream is about to be added, so skipped objects leave no
    // gap.
    uint16_t number = 0;
    for (int32_t n = 1; n <= count; ++n) {
        ReadProfileObject(n);
        int32_t type = 0;
        if (!GetProfileInt(m_profileObjectPrefix, "WM_ProfObjType", &type))
            +XError("WM_COULD_NOT_FIND_PROFILE_OBJECT_TYPE_INDEX");
        WMPtr<IWMStreamConfig> stream;
        if (type == 1) {
            AddAudioStreamFromProfileObject(stream.Out());
            if (!stream) +XError("CREATE_AUDIO_STREAM_FAILED");
        } else if (type == 2) {
            AddVideoStreamFromProfileObject(stream.Out());
            if (!stream) +XError("CREATE_VIDEO_STREAM_FAILED");
        } else if (type >= 3 && type <= 5) {
            continue;
        } else {
            +XError("UNKNOWN_PROFILE_OBJECT_TYPE");
        }
        // The object's prefix serves as stream name and as connection name. The SDK joins streams
        // of equal connection name to one writer input, so objects with different prefixes get
        // inputs of their own.
        const std::u16string name(m_profileObjectPrefix.begin(), m_profileObjectPrefix.end());
        // The chain stops at the first failure, and AddStream stands last because the profile
        // takes the stream as configured at that moment; later changes would need a
        // reconfiguration.
        if (FAILED(stream->SetStreamNumber(++number)) ||
            FAILED(stream->SetStreamName(name.c_str())) ||
            FAILED(stream->SetConnectionName(name.c_str())) ||
            FAILED(mp_profile->AddStream(stream.Get())))
            +XError("ADD_STREAM_TO_PROFILE_FAILED");
    }
    if (FAILED(mp_profile->SetName(u"NerovaWMProfile"))) +XError("COULD_NOT_SET_PROFILE_NAME");
}

// --- stream extensions and languages ------------------------------------------------------------

HRESULT WMExportImpl::AddSMPTETimecodeExtension(IWMStreamConfig* stream) {
    if (stream == nullptr) return E_FAIL;
    WMPtr<IWMStreamConfig2> config2;
    HRESULT hr = stream->QueryInterface(IID_IWMStreamConfig2, config2.OutVoid());
    if (FAILED(hr)) return hr;
    return config2->AddDataUnitExtension(WM_SampleExtensionGUID_Timecode, kSmpteExtensionBytes,
                                         nullptr, 0);
}

LCID WMExportImpl::LanguageForMenu(int32_t menuValue) const {
    // The test for values below 1 comes first, so a negative value never reaches the conversion to
    // size_t. Value 1 is the first table entry, and an empty table answers 0 to everything.
    if (menuValue < 1 || size_t(menuValue) > m_languages.size()) return 0;
    return m_languages[size_t(menuValue - 1)];
}

// The stream wants an RFC 1766 name such as "en-us" rather than an LCID, so the system's language
// object translates it first. Failures are returned, not raised, and COM has to be initialised on
// the calling thread.
HRESULT WMExportImpl::SetStreamLanguage(IWMStreamConfig* stream, LCID lcid) {
    if (stream == nullptr) return E_POINTER;
    WMPtr<IMultiLanguage> language;
    HRESULT hr = CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_ALL, IID_IMultiLanguage,
                                  language.OutVoid());
    if (FAILED(hr)) return hr;
    BSTR name = nullptr;
    hr = language->GetRfc1766FromLcid(lcid, &name);
    if (FAILED(hr)) return hr;
    WMPtr<IWMStreamConfig3> config3;
    hr = stream->QueryInterface(IID_IWMStreamConfig3, config3.OutVoid());
    // No early return from here on: the name belongs to this method once it has been fetched, so
    // both outcomes have to reach SysFreeString, and hr carries the result past it.
    if (SUCCEEDED(hr)) hr = config3->SetLanguage(name);
    SysFreeString(name);
    return hr;
}
