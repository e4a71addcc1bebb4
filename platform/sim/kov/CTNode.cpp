// The codec toolkit's node component, its dictionary and the component
// factory that creates nodes.

#include "kov/CTNode.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kov/KovSim.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXResult.h"
#include "qelsim/Kov.h"
#include "qelsim/Sim.h"
#include "sim/StandInObject.h"

namespace {

// Stands in for the codec toolkit: a factory creates nodes, each with a key, flags and a
// dictionary of typed values. Calls such as CreateComponent, SetHeader, Clone and the dictionary's
// Set first go through CountCall, which can answer with a planned failure that ends the call
// before it changes anything. The functions in kovsim and qelsim work on the same nodes from the
// other side: they fill in strings, show values as text and plan failures, and they reach the
// dictionary by uncounted methods.
const char* NameOf(qelsim::KovCall call) {
    // The names are also the keys by which counting, planned faults and call totals find each
    // other, so each must stay unique. Without a default branch, a compiler can warn about an
    // enumerator that has no name.
    switch (call) {
        case qelsim::KovCall::CreateComponent: return "CreateComponent";
        case qelsim::KovCall::SetHeader: return "SetHeader";
        case qelsim::KovCall::GetDictionary: return "GetDictionary";
        case qelsim::KovCall::DictionarySet: return "DictionarySet";
        case qelsim::KovCall::Clone: return "Clone";
        case qelsim::KovCall::DfmForgeEncodeOP: return "DfmForgeEncodeOP";
        case qelsim::KovCall::ForgeEncodeOP: return "ForgeEncodeOP";
    }
    return "?";
}

qelsim::detail::LiveCounter& NodesAlive() {
    // Never destroyed: nodes the module keeps for the process go at exit.
    static auto* count = new qelsim::detail::LiveCounter("codec-toolkit nodes");
    return *count;
}

struct Entry {
    std::string path;
    uint32_t podId;
    std::vector<uint8_t> bytes;  // the value, then one zero byte
};

// Keeps values in the order in which their paths were first stored, each path once. Copying a
// dictionary copies the values themselves, which Clone relies on.
class Dictionary final : public codecs::ICTDictionary {
public:
    bool Set(const char* path, uint32_t podId, const void* data, uint32_t size) override {
        // The planned result code is lost here, since Set can only answer true or false.
        if (kovsim::CountCall(qelsim::KovCall::DictionarySet)) return false;
        return Store(path, podId, data, size);
    }

    // The uncounted way in, shared by Set and SetString. Null data is accepted only with size 0,
    // which stores an empty value.
    bool Store(const char* path, uint32_t podId, const void* data, uint32_t size) {
        if (!path || (!data && size != 0)) return false;
        // One byte longer than the value and zeroed, so the closing zero is there after the copy.
        // Filling a new buffer first also lets data point into the value that is being replaced.
        std::vector<uint8_t> bytes(size + 1, 0);
        if (size != 0) std::memcpy(bytes.data(), data, size);
        // A known path keeps its place in the list, while its type and value are both replaced.
        if (Entry* e = Find(path)) {
            e->podId = podId;
            e->bytes = std::move(bytes);
        } else {
            m_entries.push_back({path, podId, std::move(bytes)});
        }
        return true;
    }

    // Each output may be null if the caller does not want it. The data stays owned by the
    // dictionary, and storing the same path again ends its validity.
    bool Get(const char* path, uint32_t* podId, const void** data, uint32_t* size) const override {
        // The cast is needed because Find returns an entry that can be changed; nothing is changed
        // here.
        const Entry* e = path ? const_cast<Dictionary*>(this)->Find(path) : nullptr;
        if (!e) return false;
        if (podId) *podId = e->podId;
        if (data) *data = e->bytes.data();
        // The closing zero is not counted: the text "abc" takes 4 bytes and is reported as 3.
        if (size) *size = static_cast<uint32_t>(e->bytes.size() - 1);
        return true;
    }

    // The result holds only until a new path is stored, as the vector may then move its entries.
    Entry* Find(const std::string& path) {
        for (auto& e : m_entries) {
            if (e.path == path) return &e;
        }
        return nullptr;
    }

    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

}  // namespace

template <>
struct qelsim::detail::InterfaceId<codecs::ICTNode> {
    static constexpr _nuxUID value = codecs::IID_ICTNode;
};

namespace {

class CTNode final : public qelsim::detail::StandInObject<codecs::ICTNode> {
public:
    CTNode() : StandInObject(&NodesAlive()) {}
    // Builds the base afresh instead of copying it, so the copy counts as a live node of its own.
    // The dictionary is copied by value, so later changes to one node do not reach the other.
    CTNode(const CTNode& other)
        : StandInObject(&NodesAlive()),
          m_key(other.m_key),
          m_flags(other.m_flags),
          m_dictionary(other.m_dictionary) {}

    int32_t SetHeader(uint32_t nodeKey, uint32_t nodeFlags) override {
        if (auto failure = kovsim::CountCall(qelsim::KovCall::SetHeader)) return *failure;
        m_key = nodeKey;
        m_flags = nodeFlags;
        return 0;
    }

    codecs::ICTDictionary* GetDictionary() override {
        if (kovsim::CountCall(qelsim::KovCall::GetDictionary)) return nullptr;
        // Lent without a reference: the pointer is good only as long as the node lives.
        return &m_dictionary;
    }

    // Answers strings only; a value of another type gives null, just like a missing or null key.
    // The stored closing zero makes the result a proper C string, which is valid until the value
    // is replaced.
    const char* QueryValue(const char* key, uint32_t) override {
        const Entry* e = key ? m_dictionary.Find(key) : nullptr;
        if (!e || e->podId != codecs::kPodString) return nullptr;
        return reinterpret_cast<const char*>(e->bytes.data());
    }

    int32_t Clone(codecs::ICTNode** copy) override {
        // Checked before counting, so a call with a null output does not use up a planned failure.
        if (!copy) return NUX_E_POINTER;
        *copy = nullptr;
        if (auto failure = kovsim::CountCall(qelsim::KovCall::Clone)) return *failure;
        *copy = new CTNode(*this);
        (*copy)->AddRef();
        return 0;
    }

    Dictionary& Dict() { return m_dictionary; }

private:
    uint32_t m_key = 0;
    uint32_t m_flags = 0;
    Dictionary m_dictionary;
};

// Gives text only when the size fits the type: a kPodUInt32 value of 2 bytes, or a type not listed
// here, gives an empty string.
std::string EntryText(const Entry& e) {
    const size_t size = e.bytes.size() - 1;
    switch (e.podId) {
        case codecs::kPodUInt8:
            if (size == 1) return std::to_string(e.bytes[0]);
            break;
        case codecs::kPodUInt32:
            if (size == 4) {
                uint32_t v;
                // Copied out because reading the bytes through a cast pointer would break the
                // aliasing rules.
                std::memcpy(&v, e.bytes.data(), 4);
                return std::to_string(v);
            }
            break;
        case codecs::kPodRational:
            if (size == 8) {
                codecs::rational_t r;
                std::memcpy(&r, e.bytes.data(), 8);
                return std::to_string(r.num) + "/" + std::to_string(r.den);
            }
            break;
        case codecs::kPodString:
            // Built with an explicit size, so zero bytes inside the text are kept.
            return std::string(reinterpret_cast<const char*>(e.bytes.data()), size);
    }
    return std::string();
}

// The toolkit's component factory: creates nodes only.
class Factory final : public INUXComponentFactory {
public:
    int32_t QueryInterface(const _nuxUID&, void** out) override {
        if (out) *out = nullptr;
        return NUX_E_NOINTERFACE;
    }
    int32_t GetComponentDefinition(const _nuxUID&, const _nuxUID&, void** out) override {
        if (out) *out = nullptr;
        return NUX_E_CLASS_NOT_REGISTERED;
    }
    int32_t GetClassFactory(const _nuxUID&, const _nuxUID&, void** out) override {
        if (out) *out = nullptr;
        return NUX_E_CLASS_NOT_REGISTERED;
    }
    int32_t CreateValue(const _nuxUID&, void** out) override {
        if (out) *out = nullptr;
        return NUX_E_NOINTERFACE;
    }
    // The factory lives as long as the process.
    uint32_t AddRef() override { return 2; }
    // The counts are fixed and nothing is deleted, as the object is a static one.
    uint32_t Release() override { return 1; }

    int32_t CreateComponent(const _nuxUID& clsid, INUXUnknown* outer, const _nuxUID& iid,
                            void** out) override {
        if (!out) return NUX_E_POINTER;
        *out = nullptr;
        // Counted before the ids are checked, so a request refused below still adds to the count,
        // while one with a null output does not.
        if (auto failure = kovsim::CountCall(qelsim::KovCall::CreateComponent)) return *failure;
        if (!(clsid == codecs::NUXCompID_CTNode)) return NUX_E_CLASS_NOT_REGISTERED;
        if (outer) return NUX_E_NOAGGREGATION;
        if (!(iid == codecs::IID_ICTNode) && !(iid == IID_INUXUnknown)) return NUX_E_NOINTERFACE;
        *out = kovsim::NewNode();
        return 0;
    }
};

}  // namespace

namespace kovsim {

std::optional<int32_t> CountCall(qelsim::KovCall call) {
    return qelsim::detail::CountCall("kov", NameOf(call));
}

// Returns the node with a reference already added for the caller, who has to release it.
codecs::ICTNode* NewNode() {
    auto* node = new CTNode;
    node->AddRef();
    return node;
}

void SetString(codecs::ICTNode* node, const char* path, const std::string& text) {
    // The cast is unchecked, so node must be a CTNode. Store is used so that the write does not
    // count as a DictionarySet call.
    static_cast<CTNode*>(node)->Dict().Store(path, codecs::kPodString, text.data(),
                                             static_cast<uint32_t>(text.size()));
}

std::optional<std::string> ValueText(codecs::ICTNode* node, const char* path) {
    const Entry* e = static_cast<CTNode*>(node)->Dict().Find(path);
    // No entry gives nullopt, while an entry that has no text form gives an empty string.
    if (!e) return std::nullopt;
    return EntryText(*e);
}

INUXComponentFactory* TheFactory() {
    static Factory factory;
    return &factory;
}

}  // namespace kovsim

namespace qelsim {

void FailKovCallAt(KovCall call, int k, int32_t result) {
    // The two encode operations are made to fail by raising; the other calls return the result as
    // their answer.
    const bool raises = call == KovCall::DfmForgeEncodeOP || call == KovCall::ForgeEncodeOP;
    // A k of zero or less is passed on as 0, because a plain cast would turn -1 into 4294967295.
    PlanFault("kov", NameOf(call), k > 0 ? uint32_t(k) : 0,
              raises ? FaultAction::Raise(result) : FaultAction::Answer(result),
              FaultCounting::SinceReset);
}

int KovCalls(KovCall call) { return int(CallCount("kov", NameOf(call))); }

int LiveCTNodes() { return int(NodesAlive().Count()); }

// The values are copied, so the list stays usable after the node is gone. A null node gives an
// empty list.
std::vector<CTValue> CTNodeValues(codecs::ICTNode* node) {
    std::vector<CTValue> out;
    if (!node) return out;
    for (const Entry& e : static_cast<CTNode*>(node)->Dict().Entries()) {
        out.push_back({e.path, e.podId, EntryText(e)});
    }
    return out;
}

}  // namespace qelsim
