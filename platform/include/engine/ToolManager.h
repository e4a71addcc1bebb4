#pragma once

// The engine's tool manager, as a writeback tells it that the volumes changed.

#include <cstdint>

class AToolManagerInterface {
public:
    virtual ~AToolManagerInterface() = default;
    // Slot 13 of the host's interface: the tools refresh their view of the
    // media; the stand-in logs "toolManager.Refresh(<value>)".
    virtual void Refresh(int32_t value) = 0;
};

// The engine's tool manager interface of that version (the stand-in has 1);
// null for another.
AToolManagerInterface* getToolManagerInterface(int32_t version);
