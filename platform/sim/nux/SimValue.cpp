// Value objects: a type id and a data block, exactly as set. Tests build them
// through qelsim::MakeNuxValue, malformed ones included.

#include <cstring>
#include <type_traits>
#include <vector>

#include "nux/SimNux.h"
#include "nux/SimObject.h"

namespace qelsim::nuxsim {
namespace {

class SimValue : public SimObject<INUXValue> {
public:
    // A failing typeIdResult affects GetTypeID alone; the size and data can still be read.
    explicit SimValue(int32_t typeIdResult = NUX_S_OK) : m_typeIdResult(typeIdResult) {}

    int32_t SetValue(const _nuxUID& typeId, const void* data, uint32_t size,
                     uint32_t flags) override {
        // Null data with size 0 is a valid empty block.
        if (!data && size != 0) return NUX_E_POINTER;
        m_type = typeId;
        const auto* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied, so the caller's buffer need not outlive the call.
        m_data.assign(bytes, bytes + size);
        return NUX_S_OK;
    }
    int32_t GetTypeID(_nuxUID* typeId) override {
        if (!typeId) return NUX_E_POINTER;
        // The failure is returned before the output is written, so the caller's variable keeps its
        // old content.
        if (NUXFAILED(m_typeIdResult)) return m_typeIdResult;
        *typeId = m_type;
        return NUX_S_OK;
    }
    uint32_t GetSize() override { return uint32_t(m_data.size()); }
    const void* GetData() override { return m_data.data(); }

private:
    int32_t m_typeIdResult;
    _nuxUID m_type{};
    std::vector<uint8_t> m_data;
};

// Values are laid out little-endian, as the framework's data blocks are.
template <class T>
void Append(std::vector<uint8_t>& out, T value) {
    static_assert(std::is_unsigned_v<T>);
    // The lowest byte goes first whatever the machine's own byte order: 0x01020304 becomes 04 03
    // 02 01.
    for (size_t i = 0; i < sizeof value; ++i) out.push_back(uint8_t(uint64_t(value) >> (8 * i)));
}

}  // namespace

NUXPtr<INUXValue> NewValue(const _nuxUID& typeId, const void* data, uint32_t size) {
    NUXPtr<INUXValue> value(new SimValue);
    value->SetValue(typeId, data, size, 0);
    return value;
}

}  // namespace qelsim::nuxsim

namespace qelsim {

NUXPtr<INUXValue> MakeNuxValue(const _nuxUID& typeId, const std::vector<uint8_t>& data) {
    return nuxsim::NewValue(typeId, data.data(), uint32_t(data.size()));
}

NUXPtr<INUXValue> MakeNuxValueFailingTypeID(int32_t result) {
    return NUXPtr<INUXValue>(new nuxsim::SimValue(result));
}

std::vector<uint8_t> NuxUInt32Bytes(uint32_t value) {
    std::vector<uint8_t> out;
    nuxsim::Append(out, value);
    return out;
}

// The first three fields are numbers and go through Append, lowest byte first. Data4 is a plain
// byte array and keeps its order, which gives 16 bytes in all.
std::vector<uint8_t> NuxUIDBytes(const _nuxUID& id) {
    std::vector<uint8_t> out;
    nuxsim::Append(out, id.Data1);
    nuxsim::Append(out, id.Data2);
    nuxsim::Append(out, id.Data3);
    out.insert(out.end(), id.Data4, id.Data4 + sizeof id.Data4);
    return out;
}

// The default length counts the closing NUL: "abc" gives 4, then 61 62 63 00, eight bytes
// together. A declared length replaces the prefix only; the text and its NUL are written in full,
// so the two can disagree.
std::vector<uint8_t> NuxTextBytes(std::string_view text, std::optional<uint32_t> declaredLength) {
    std::vector<uint8_t> out;
    nuxsim::Append(out, declaredLength.value_or(uint32_t(text.size() + 1)));
    for (char c : text) out.push_back(uint8_t(c));
    out.push_back(0);
    return out;
}

// The prefix counts bytes, not entries: two values give 8 and then eight bytes of data. A declared
// count changes nothing but the prefix.
std::vector<uint8_t> NuxArrayBytes(const std::vector<uint32_t>& values,
                                   std::optional<uint32_t> declaredByteCount) {
    std::vector<uint8_t> out;
    nuxsim::Append(out, declaredByteCount.value_or(uint32_t(values.size() * 4)));
    for (uint32_t v : values) nuxsim::Append(out, v);
    return out;
}

}  // namespace qelsim
