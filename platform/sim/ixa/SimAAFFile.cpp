// AAF file objects as the engine's mob conversion hands them out: named, with
// a header of mobs, recording when they are closed and destroyed.

#include <optional>

#include "engine/DIDDescriptor.h"
#include "ixa/IXAFlattening.h"
#include "nux/SimNux.h"
#include "nux/SimObject.h"
#include "qelsim/Ixa.h"

namespace qelsim::detail {

// Ties the interface type to its IID at compile time, so templates can get the identifier from the
// type alone.
template <>
struct InterfaceId<IAAFSourceMob> {
    static constexpr _nuxUID value = IID_IAAFSourceMob;
};
template <>
struct InterfaceId<IAAFDigitalImageDescriptor2> {
    static constexpr _nuxUID value = IID_IAAFDigitalImageDescriptor2;
};

}  // namespace qelsim::detail

namespace qelsim {
namespace {

// Serves as both sound and picture descriptor. The dynamic type of the media descriptor decides
// what works: MCA labels can be set only for a DSoundDescriptor, and the digital image interface
// is found only for a DIDDescriptor. Null media counts as neither, because dynamic_cast of null
// gives null.
class SimEssenceDescriptor
    : public nuxsim::SimObject<IAAFEssenceDescriptor, IAAFDigitalImageDescriptor2> {
public:
    explicit SimEssenceDescriptor(AMediaDesc* media) : mp_media(media) {}

    AMediaDesc* GetMediaDesc() override { return mp_media; }
    std::vector<std::string> GetMCALabels() override { return m_labels; }
    int32_t SetMCALabels(const std::vector<std::string>& labels) override {
        // Refusing here is enough to keep the labels of a non-sound descriptor empty, since this
        // is the only place that stores them; GetMCALabels needs no check.
        if (!IsSound()) return NUX_E_FAIL;
        m_labels = labels;
        return NUX_S_OK;
    }

    int32_t SetActiveFormatDescriptor(uint8_t afd) override {
        m_afd = afd;
        return NUX_S_OK;
    }
    int32_t GetActiveFormatDescriptor(uint8_t* afd) override {
        if (afd == nullptr) return NUX_E_POINTER;
        // The optional tells a value that was not set from a stored 0. Until
        // SetActiveFormatDescriptor has run this fails and leaves the caller's byte untouched.
        if (!m_afd) return NUX_E_FAIL;
        *afd = *m_afd;
        return NUX_S_OK;
    }

protected:
    void* FindInterface(const _nuxUID& iid) override {
        // Only a picture descriptor has the digital image interface.
        if (iid == IID_IAAFDigitalImageDescriptor2 &&
            dynamic_cast<DIDDescriptor*>(mp_media) == nullptr)
            return nullptr;
        return SimObject::FindInterface(iid);
    }

private:
    bool IsSound() const { return dynamic_cast<DSoundDescriptor*>(mp_media) != nullptr; }

    // A plain pointer that is not released here. It is dereferenced by the dynamic casts on later
    // calls, so the media descriptor has to outlive this object.
    AMediaDesc* mp_media;
    std::optional<uint8_t> m_afd;
    std::vector<std::string> m_labels;
};

class SimMob : public nuxsim::SimObject<IAAFMob, IAAFSourceMob> {
public:
    SimMob(aafMobKind_e kind, std::string name, AMediaDesc* media)
        : m_kind(kind), m_name(std::move(name)) {
        // Without media the mob has no descriptor, and GetEssenceDescriptor then answers
        // NUX_E_FAIL with a null output.
        if (media != nullptr)
            m_descriptor = NUXPtr<IAAFEssenceDescriptor>(new SimEssenceDescriptor(media));
    }

    aafMobKind_e GetMobKind() override { return m_kind; }
    std::string GetName() override { return m_name; }
    int32_t GetEssenceDescriptor(IAAFEssenceDescriptor** out) override {
        if (out == nullptr) return NUX_E_POINTER;
        *out = nullptr;
        if (!m_descriptor) return NUX_E_FAIL;
        // The caller receives a reference of its own and has to release it; the mob keeps the one
        // in m_descriptor.
        m_descriptor->AddRef();
        *out = m_descriptor.Get();
        return NUX_S_OK;
    }

protected:
    void* FindInterface(const _nuxUID& iid) override {
        // Only a file mob is a source mob here.
        if (iid == IID_IAAFSourceMob && m_kind != kAAFFileMob) return nullptr;
        return SimObject::FindInterface(iid);
    }

private:
    aafMobKind_e m_kind;
    std::string m_name;
    NUXPtr<IAAFEssenceDescriptor> m_descriptor;
};

// Holds its own references to the mobs, so an enumeration can go on after the header that made it
// is gone. The position only moves forward, so a second pass needs a new GetMobs call.
class SimMobEnum : public nuxsim::SimObject<IEnumAAFMobs> {
public:
    explicit SimMobEnum(std::vector<NUXPtr<IAAFMob>> mobs) : m_mobs(std::move(mobs)) {}
    int32_t NextOne(IAAFMob** out) override {
        if (out == nullptr) return NUX_E_POINTER;
        *out = nullptr;
        // At the end the output is already null and the position stays put, so further calls give
        // the same answer. An empty list answers this on the first call.
        if (m_next >= m_mobs.size()) return AAFRESULT_NO_MORE_OBJECTS;
        *out = m_mobs[m_next++].Get();
        (*out)->AddRef();
        return NUX_S_OK;
    }

private:
    std::vector<NUXPtr<IAAFMob>> m_mobs;
    size_t m_next = 0;
};

class SimHeader : public nuxsim::SimObject<IAAFHeader> {
public:
    explicit SimHeader(std::vector<NUXPtr<IAAFMob>> mobs) : m_mobs(std::move(mobs)) {}
    int32_t GetMobs(const aafSearchCrit_t* criteria, IEnumAAFMobs** out) override {
        if (out == nullptr) return NUX_E_POINTER;
        *out = nullptr;
        // Null criteria select every mob. The only search understood is by kind; another tag fails
        // instead of returning an unfiltered list.
        if (criteria != nullptr && criteria->searchTag != kAAFByMobKind) return NUX_E_FAIL;
        // Matches keep the header's order. When nothing matches, the call still succeeds and hands
        // out an enumerator over an empty list.
        std::vector<NUXPtr<IAAFMob>> found;
        for (const NUXPtr<IAAFMob>& mob : m_mobs) {
            if (criteria == nullptr || mob->GetMobKind() == criteria->mobKind) found.push_back(mob);
        }
        *out = new SimMobEnum(std::move(found));
        (*out)->AddRef();
        return NUX_S_OK;
    }

private:
    std::vector<NUXPtr<IAAFMob>> m_mobs;
};

// Adds no behaviour of its own; it gives GetDictionary a real object to hand out.
class SimDictionary : public nuxsim::SimObject<IAAFDictionary> {};

// Owns its header and dictionary from construction to destruction. Close only records an event and
// releases nothing, so both can still be fetched afterwards. Destruction records a separate event,
// which lets the log show whether a file was closed before its last reference went.
class SimAAFFile : public nuxsim::SimObject<IAAFFile> {
public:
    SimAAFFile(std::string name, std::vector<NUXPtr<IAAFMob>> mobs)
        : m_name(std::move(name)),
          m_header(new SimHeader(std::move(mobs))),
          m_dictionary(new SimDictionary) {}
    ~SimAAFFile() override { nuxsim::RecordAAFFileEvent("Destroy", m_name); }

    int32_t Close() override {
        nuxsim::RecordAAFFileEvent("Close", m_name);
        return NUX_S_OK;
    }
    int32_t GetDictionary(IAAFDictionary** out) override { return Hand(m_dictionary, out); }
    int32_t GetHeader(IAAFHeader** out) override { return Hand(m_header, out); }
    const std::string& Name() const { return m_name; }

private:
    template <class I>
    int32_t Hand(const NUXPtr<I>& object, I** out) {
        // Only the output pointer is checked. The object itself cannot be null, because the
        // constructor fills both members and nothing reassigns them.
        if (out == nullptr) return NUX_E_POINTER;
        *out = object.Get();
        object->AddRef();
        return NUX_S_OK;
    }

    std::string m_name;
    NUXPtr<IAAFHeader> m_header;
    NUXPtr<IAAFDictionary> m_dictionary;
};

// The stand-in's file behind the interface, or null.
SimAAFFile* AsSimAAFFile(IAAFFile* file) { return dynamic_cast<SimAAFFile*>(file); }

}  // namespace

NUXPtr<IAAFMob> MakeAAFMob(aafMobKind_e kind, const std::string& name, AMediaDesc* media) {
    return NUXPtr<IAAFMob>(new SimMob(kind, name, media));
}

// The mob references are moved on through the file into its header, so the header becomes their
// holder without extra copies of the list.
NUXPtr<IAAFFile> MakeAAFFile(const std::string& name, std::vector<NUXPtr<IAAFMob>> mobs) {
    return NUXPtr<IAAFFile>(new SimAAFFile(name, std::move(mobs)));
}

NUXPtr<IAAFFile> MakeAAFFile(const std::string& name) { return MakeAAFFile(name, {}); }

}  // namespace qelsim

// Writes no dump to disk but records a Dump event under the file's name. The cast gives null both
// for a null pointer and for another implementation of the interface, so both answer
// NUX_E_POINTER.
int32_t IXAFileWritebackSession::SaveAAFDump(IAAFFile* file) {
    auto* sim = qelsim::AsSimAAFFile(file);
    if (sim == nullptr) return NUX_E_POINTER;
    qelsim::nuxsim::RecordAAFFileEvent("Dump", sim->Name());
    return NUX_S_OK;
}
