#pragma once

// A bin of the project. A bin may stand for a writeback volume of a
// media-access volume writer (its volume's bin): it then has the volume's id
// and attributes ("RootOfVolume", "WriterUID", ...).

#include <map>
#include <string>
#include <vector>

#include "engine/AComposition.h"
#include "engine/AObject.h"
#include "nux/NUXUID.h"

// One item of a bin: the mob it shows, by id.
struct ABinElement {
    MobID_t mobID{};
};

class ABin : public AObject {
public:
    static ABin* New(std::string name);

    // Whether the bin is a writeback volume's bin; false for null.
    static bool IsVolume(const ABin* bin);
    void SetVolume(bool isVolume) { m_volume = isVolume; }

    const std::string& GetName() const { return m_name; }  // UTF-8

    // The bin's items in order, numbered from 1; null outside [1, count].
    int32_t GetElementCount() const { return static_cast<int32_t>(m_elements.size()); }
    const ABinElement* GetElement(int32_t index) const;
    void AddElement(const MobID_t& mobID) { m_elements.push_back(ABinElement{mobID}); }
    // Whether one of the bin's items shows the mob.
    bool HoldsMobID(const MobID_t& mobID) const;

    // The writeback volume's id (null for a bin that is not a volume's).
    const _nuxUID& GetVolumeID() const { return m_volumeID; }
    void SetVolumeID(const _nuxUID& id) { m_volumeID = id; }
    // A volume attribute as UTF-8 text; empty when the bin has none of that name.
    std::string GetVolumeAttribute(const std::string& name) const;
    void SetVolumeAttribute(const std::string& name, std::string value);

private:
    explicit ABin(std::string name) : m_name(std::move(name)) {}

    std::string m_name;
    bool m_volume = false;
    std::vector<ABinElement> m_elements;
    _nuxUID m_volumeID{};
    std::map<std::string, std::string> m_volumeAttributes;
};
