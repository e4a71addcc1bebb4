#pragma once

// The caption producer plug-ins the plug-in host knows: each definition of
// the producer category gives a class id and the list of file extensions its
// plug-in reads ("qcc;scc"). One registry serves the process, filled at its
// first use; plug-ins installed later are not seen.

#include <cstdint>
#include <map>
#include <string>

#include "nux/INUXComponentFactory.h"

class AncPluginRegistry {
public:
    // Fills the registry from the plug-in host's definitions. Definitions
    // without both attributes, or whose reported sizes do not fit their
    // buffers (16 bytes for the id, 255 for the text), are skipped.
    void Load();
    // The class id of the first plug-in, in class-id order, whose list
    // contains the extension (case-sensitive); false for an empty extension.
    bool FindByExtension(const std::string& extension, _nuxUID* classId) const;
    size_t Size() const { return m_plugins.size(); }

private:
    struct UIDLess {
        bool operator()(const _nuxUID& a, const _nuxUID& b) const;
    };
    void LoadFrom(INUXComponentFactory& factory);

    std::map<_nuxUID, std::string, UIDLess> m_plugins;
};

// The process-wide registry, loaded at the first call.
AncPluginRegistry& TheAncPluginRegistry();
bool GetAncPluginRegistry(const std::string& extension, _nuxUID* classId);
