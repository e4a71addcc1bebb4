#pragma once

// Codec-toolkit node utilities: creating an empty parameter node through the
// toolkit's component factory and writing typed values into its dictionary.
// Every failed check raises a KOVException (a node that a successful
// creation leaves null raises the int32_t 0x80000005); nothing is caught here.

#include <cstdint>
#include <string>

#include "kov/CTNode.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXPtr.h"

#include "kovhelpers/KOVException.h"

namespace codecs {

// The text value of ctdict_set.
struct ctstring_t {
    std::string value;
};

// A new node with the given header. The reference to the factory is given
// back before the node is answered.
NUXPtr<ICTNode> ctnode(NUXPtr<INUXComponentFactory> factory, uint32_t nodeKey, uint32_t nodeFlags);
// The same with a reference of its own to `factory`, key 0 and flags 0.
NUXPtr<ICTNode> ctnode(INUXComponentFactory& factory);

namespace detail {

// Where the checks sit, as the messages name them.
inline constexpr const char* kCoreTypesFile = "kovhelpers/coretypes.h";

template <class T>
struct value_traits;
template <>
struct value_traits<uint8_t> {
    static constexpr uint32_t pod_id = kPodUInt8;
    static constexpr const char* set_function =
        "codecs::detail::dict_set_traits<unsigned char>::set";
};
template <>
struct value_traits<uint32_t> {
    static constexpr uint32_t pod_id = kPodUInt32;
    static constexpr const char* set_function =
        "codecs::detail::dict_set_traits<unsigned long>::set";
};
template <>
struct value_traits<rational_t> {
    static constexpr uint32_t pod_id = kPodRational;
    static constexpr const char* set_function =
        "codecs::detail::dict_set_traits<struct codecs::rational_t>::set";
};
template <>
struct value_traits<ctstring_t> {
    static constexpr uint32_t pod_id = kPodString;
    static constexpr const char* set_function =
        "codecs::detail::dict_set_traits<struct codecs::ctstring_t>::set";
};

// Writes the value's bytes; raises on a missing dictionary or a refused value.
void dict_set(ICTDictionary* d, const std::string& path, uint8_t val);
void dict_set(ICTDictionary* d, const std::string& path, uint32_t val);
void dict_set(ICTDictionary* d, const std::string& path, const rational_t& val);
void dict_set(ICTDictionary* d, const std::string& path, const ctstring_t& val);

void check_node(const NUXPtr<ICTNode>& node);

}  // namespace detail

// Sets `path` of the node's dictionary to `val` (uint8_t 'vui1', uint32_t
// 'vui4', rational_t 'vrat'). Takes a reference of its own to the node.
template <class T>
void ctdict_set(NUXPtr<ICTNode> node, const std::string& path, const T& val) {
    detail::check_node(node);
    detail::dict_set(node->GetDictionary(), path, val);
}

// Sets `path` to the zero-terminated text `val` ('vstr', its length without
// the terminator).
inline void ctdict_set(NUXPtr<ICTNode> node, const std::string& path, const char* val) {
    ctdict_set(std::move(node), path, ctstring_t{val ? val : ""});
}

}  // namespace codecs
