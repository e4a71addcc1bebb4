/*
 * Answers lookups on a bin's elements and volume attributes. Element numbers start at 1, so 1
 * reads the first stored entry and 0 yields null. A missing attribute reads as an empty string,
 * just like one stored empty, and setting a name again replaces its value.
 */
#include <algorithm>

#include "engine/ABin.h"

ABin* ABin::New(std::string name) { return new ABin(std::move(name)); }

bool ABin::IsVolume(const ABin* bin) { return bin != nullptr && bin->m_volume; }

const ABinElement* ABin::GetElement(int32_t index) const {
    if (index < 1 || index > GetElementCount()) return nullptr;
    return &m_elements[size_t(index - 1)];
}

bool ABin::HoldsMobID(const MobID_t& mobID) const {
    return std::any_of(m_elements.begin(), m_elements.end(),
                       [&](const ABinElement& e) { return e.mobID == mobID; });
}

std::string ABin::GetVolumeAttribute(const std::string& name) const {
    const auto it = m_volumeAttributes.find(name);
    return it != m_volumeAttributes.end() ? it->second : std::string();
}

void ABin::SetVolumeAttribute(const std::string& name, std::string value) {
    m_volumeAttributes[name] = std::move(value);
}
