/*
 * Keeps composition pointers in the order they were appended, duplicates included, and answers an
 * index outside the list with null instead of failing.
 */
#include <algorithm>

#include "engine/CAvList.h"

CAvList* CAvList::New() { return new CAvList; }

AComposition* CAvList::Get(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<size_t>(index)];
}

void CAvList::Append(AComposition* composition) { m_items.push_back(composition); }

bool CAvList::Contains(const AComposition* composition) const {
    return std::find(m_items.begin(), m_items.end(), composition) != m_items.end();
}
