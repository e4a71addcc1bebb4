#pragma once

// The engine's list of compositions, in the order they were added. The list
// does not own them.

#include <cstdint>
#include <vector>

#include "engine/AObject.h"

class AComposition;

class CAvList : public AObject {
public:
    static CAvList* New();

    int32_t GetCount() const { return static_cast<int32_t>(m_items.size()); }
    AComposition* Get(int32_t index) const;  // null outside [0, GetCount())
    void Append(AComposition* composition);
    bool Contains(const AComposition* composition) const;
    // The list's emptiness test.
    bool IsEmpty() const { return m_items.empty(); }

private:
    CAvList() = default;
    std::vector<AComposition*> m_items;
};
