// The system's multi-language component of the stand-in: the languages of
// qelsim::Languages.

#include "wm/WmSim.h"

namespace qelsim::detail {
// Has to come before WmEnumRfc1766, whose base class is instantiated for this interface.
template <>
struct InterfaceId<IEnumRfc1766> {
    static constexpr _nuxUID value = NUXUIDFromString("3DC39D1D-C030-11D0-B81B-00C04FC9B31F");
};
}  // namespace qelsim::detail

namespace qelsim::wmsim {
namespace {

// Works on its own copy of the languages, taken at construction, so a later change to State() does
// not affect an enumeration under way.
class WmEnumRfc1766 final : public detail::StandInObject<IEnumRfc1766> {
public:
    WmEnumRfc1766() : StandInObject(&LiveObjects()), m_languages(State().languages) {}

    // Continues where the last call stopped. With three languages, asking for two gives two and
    // S_OK, asking for two again gives one and S_FALSE, and a third time none and S_FALSE. fetched
    // is required even for a single entry.
    HRESULT Next(ULONG count, RFC1766INFO* entries, ULONG* fetched) override {
        return Call("IEnumRfc1766.Next", std::to_string(count), [&] {
            if (entries == nullptr || fetched == nullptr) return E_POINTER;
            ULONG n = 0;
            for (; n < count && m_next < m_languages.size(); ++n, ++m_next) {
                RFC1766INFO& e = entries[n];
                e = RFC1766INFO{};
                e.lcid = m_languages[m_next].lcid;
                const std::u16string name = Utf16(m_languages[m_next].rfc1766);
                // At most five characters are copied, enough for "en-US". The entry was cleared
                // above, so what follows a shorter name stays zero.
                for (size_t i = 0; i < name.size() && i < 5; ++i) e.wszRfc1766[i] = name[i];
            }
            *fetched = n;
            return n == count ? S_OK : S_FALSE;
        });
    }
    HRESULT Reset() override {
        return Call("IEnumRfc1766.Reset", "", [&] {
            m_next = 0;
            return S_OK;
        });
    }

private:
    std::vector<WmLanguage> m_languages;
    size_t m_next = 0;
};

class WmMultiLanguage final : public detail::StandInObject<IMultiLanguage> {
public:
    WmMultiLanguage() : StandInObject(&LiveObjects()) {}

    HRESULT GetRfc1766FromLcid(LCID lcid, BSTR* rfc1766) override {
        return Call("IMultiLanguage.GetRfc1766FromLcid", Hex(lcid), [&] {
            if (rfc1766 == nullptr) return E_POINTER;
            *rfc1766 = nullptr;
            // The first entry with this lcid wins. The string is a new BSTR that the caller has to
            // free; an unknown lcid leaves null.
            for (const WmLanguage& l : State().languages) {
                if (l.lcid == lcid) {
                    *rfc1766 = SysAllocString(Utf16(l.rfc1766).c_str());
                    return *rfc1766 ? S_OK : E_OUTOFMEMORY;
                }
            }
            return E_INVALIDARG;
        });
    }
    HRESULT EnumRfc1766(IEnumRfc1766** enumerator) override {
        return Call("IMultiLanguage.EnumRfc1766", "", [&] {
            if (enumerator == nullptr) return E_POINTER;
            *enumerator = new WmEnumRfc1766;
            (*enumerator)->AddRef();
            return S_OK;
        });
    }
};

}  // namespace
}  // namespace qelsim::wmsim

HRESULT CoCreateInstance(const WMIID& clsid, INUXUnknown* outer, DWORD, const WMIID& iid,
                         void** out) {
    using namespace qelsim::wmsim;
    return Call("CoCreateInstance", "", [&] {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // The casts give the lambda's returns one type, which return type deduction requires.
        if (outer != nullptr) return static_cast<HRESULT>(0x80040110u);  // no aggregation
        if (!(clsid == CLSID_CMultiLanguage)) return static_cast<HRESULT>(0x80040154u);
        auto* object = new WmMultiLanguage;
        // Holds the object during the query. The Release below gives this reference back, so on
        // success the caller keeps just the one from QueryInterface, and a failed query leaves
        // none behind.
        object->AddRef();
        const int32_t hr = object->QueryInterface(iid, out);
        object->Release();
        return HRESULT(hr);
    });
}
