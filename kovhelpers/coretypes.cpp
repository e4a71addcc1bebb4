/*
 * Creates parameter nodes and writes typed values into their dictionaries, turning failed checks
 * into exceptions. The dict_set overloads differ only in the bytes, size and check text they hand
 * to set_bytes, where the type parameter picks the type id and the function name for the message.
 * The line numbers in the messages are fixed arguments, so they do not follow edits to this code.
 */
#include "kovhelpers/coretypes.h"

#include "nux/NUXResult.h"

namespace codecs {

NUXPtr<ICTNode> ctnode(NUXPtr<INUXComponentFactory> factory, uint32_t nodeKey, uint32_t nodeFlags) {
    using detail::kCoreTypesFile;
    if (!factory) {
        throw KOVException("KOV_EXPECT_NOTNULL failed", NUX_E_NULLOBJECT, kCoreTypesFile, 573,
                           "codecs::ctnode");
    }
    NUXPtr<ICTNode> p;
    const int32_t created =
        factory->CreateComponent(NUXCompID_CTNode, nullptr, IID_ICTNode, p.OutVoid());
    // Any code other than 0 counts as failure here, positive ones included; the same holds for
    // SetHeader below.
    if (created != 0) {
        throw KOVException(
            "KOV_CHECK(factory->CreateComponent(NUXCompID_CTNode, NULL, IID_ICTNode, "
            "(void**)p.outArg())) failed",
            created, kCoreTypesFile, 575, "codecs::ctnode");
    }
    if (!p) throw int32_t(NUX_E_NULLOBJECT);
    const int32_t headed = p->SetHeader(nodeKey, nodeFlags);
    if (headed != 0) {
        throw KOVException("KOV_CHECK(p->SetHeader(nodeKey, nodeFlags)) failed", headed,
                           kCoreTypesFile, 576, "codecs::ctnode");
    }
    // Reached only on success; when a check above raises, the parameter's own destructor gives the
    // reference back.
    factory.Release();
    return p;
}

NUXPtr<ICTNode> ctnode(INUXComponentFactory& factory) {
    return ctnode(NUXPtr<INUXComponentFactory>(&factory), 0, 0);
}

namespace detail {
namespace {

// Set answers only yes or no, so every refusal carries this one code, whatever its reason.
constexpr int32_t kSetRefused = int32_t(0x80000008);

template <class T>
void set_bytes(ICTDictionary* d, const std::string& path, const void* data, uint32_t size,
               int32_t nullLine, int32_t refusedLine, const char* call) {
    // ctdict_set passes on what GetDictionary answers without looking at it, so a node without a
    // dictionary is caught here.
    if (!d) {
        throw KOVException("KOV_EXPECT_NOTNULL failed", NUX_E_NULLOBJECT, kCoreTypesFile, nullLine,
                           value_traits<T>::set_function);
    }
    if (!d->Set(path.c_str(), value_traits<T>::pod_id, data, size)) {
        throw KOVException(std::string("KOV_EXPECT_TRUE( ") + call + " )\n", kSetRefused,
                           kCoreTypesFile, refusedLine, value_traits<T>::set_function);
    }
}

// These two are only message text, quoted when Set refuses; changing them does not change the call
// that is made.
constexpr const char* kSetValueCall =
    "d->Set(path.c_str(), detail::value_traits<T>::pod_id, &val, sizeof(set_type))";
constexpr const char* kSetStringCall =
    "d->Set(path.c_str(), detail::value_traits<T>::pod_id, val.c_str(), val.size())";

}  // namespace

void dict_set(ICTDictionary* d, const std::string& path, uint8_t val) {
    set_bytes<uint8_t>(d, path, &val, 1, 247, 248, kSetValueCall);
}

void dict_set(ICTDictionary* d, const std::string& path, uint32_t val) {
    set_bytes<uint32_t>(d, path, &val, 4, 247, 248, kSetValueCall);
}

void dict_set(ICTDictionary* d, const std::string& path, const rational_t& val) {
    // The size is passed as a plain 8, so the build has to stop if the struct ever grows or gains
    // padding.
    static_assert(sizeof(rational_t) == 8);
    set_bytes<rational_t>(d, path, &val, 8, 247, 248, kSetValueCall);
}

void dict_set(ICTDictionary* d, const std::string& path, const ctstring_t& val) {
    // Passes the length without the terminator: "abc" goes in as 3 bytes, and an empty text as 0
    // bytes with a pointer that is still not null.
    set_bytes<ctstring_t>(d, path, val.value.c_str(), static_cast<uint32_t>(val.value.size()), 275,
                          276, kSetStringCall);
}

// ctdict_set calls this before it reaches through the node for the dictionary; without it a null
// node would be dereferenced.
void check_node(const NUXPtr<ICTNode>& node) {
    if (!node) {
        throw KOVException("KOV_EXPECT_NOTNULL failed", NUX_E_NULLOBJECT, kCoreTypesFile, 849,
                           "codecs::ctdict_set");
    }
}

}  // namespace detail
}  // namespace codecs
