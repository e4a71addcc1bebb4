#pragma once

// The host's state interface, reached through QELCallbackGlobals: its host
// flag is handed to the movie exports before each of their plays. Null until
// the host installs one.

#include <cstdint>

class Qel_ZQStateInterface {
public:
    virtual ~Qel_ZQStateInterface() = default;
    virtual int32_t QueryHostFlag() = 0;
};

namespace QELCallbackGlobals {
extern Qel_ZQStateInterface* gZQStateInterfaceP;
}  // namespace QELCallbackGlobals
