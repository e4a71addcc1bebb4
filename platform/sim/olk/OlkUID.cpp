/*
 * Converts between the two identifier structs field by field, with no reordering of bytes, so that
 * each conversion exactly undoes the other.
 */
#include "olk/OlkUID.h"

#include <algorithm>

AAF_SMPTE_UL OlkConvertUIDtoSMPTEUL(const _nuxUID& id) {
    AAF_SMPTE_UL label{id.Data1, id.Data2, id.Data3, {}};
    std::copy(std::begin(id.Data4), std::end(id.Data4), label.Data4);
    return label;
}

_nuxUID OlkConvertSMPTEULtoUID(const AAF_SMPTE_UL& label) {
    _nuxUID id{label.Data1, label.Data2, label.Data3, {}};
    std::copy(std::begin(label.Data4), std::end(label.Data4), id.Data4);
    return id;
}
