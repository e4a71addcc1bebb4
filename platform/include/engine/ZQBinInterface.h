#pragma once

// The host's callback for the bin of a volume writeback. What the two calls
// mean to the bin is the host's; the writeback only calls them.

#include "engine/ABin.h"
#include "engine/CAvList.h"

class Qel_ZQBinInterface {
public:
    virtual ~Qel_ZQBinInterface() = default;  // 0
    virtual void Reserved1() {}               // 1
    virtual void Reserved2() {}               // 2
    // A volume session of the bin has completed; `returned` holds the
    // compositions that go back to the bin.
    virtual void SessionCompleted(ABin* bin, CAvList* returned) = 0;  // 3
    // A volume writeback of the bin is about to make its session.
    virtual void WritebackStarting(ABin* bin) = 0;  // 4
};
