#include "componentbase/ZQ_AAFClips.h"

#include <new>

ZQ_AAFClips::~ZQ_AAFClips() {
    for (auto& item : m_items) {
        item->Close();
        item.Release();
    }
}

NUXPtr<ZQ_AAFClips> ZQ_AAFClips::New() { return NUXPtr<ZQ_AAFClips>(new ZQ_AAFClips); }

uint32_t ZQ_AAFClips::GetCount() { return uint32_t(m_items.size()); }

int32_t ZQ_AAFClips::GetItem(uint32_t index, IAAFFile** item) {
    if (!item) return NUX_E_POINTER;
    *item = nullptr;
    if (index >= GetCount()) return NUX_E_INDEX_OUT_OF_RANGE;
    *item = m_items[index].Get();
    (*item)->AddRef();
    return NUX_S_OK;
}

int32_t ZQ_AAFClips::AddItem(IAAFFile* file) {
    if (!file) return NUX_E_POINTER;
    // A result code, never an exception, goes back to the writer plug-in; a
    // failed append leaves the list as it was.
    try {
        m_items.emplace_back(file);
    } catch (const std::bad_alloc&) {
        return NUX_E_OUTOFMEMORY;
    }
    return NUX_S_OK;
}
