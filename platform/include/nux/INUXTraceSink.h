#pragma once

// The plug-in host's trace sink, queried from its component factory.

#include "nux/INUXUnknown.h"

inline constexpr _nuxUID IID_INUXTraceSink =
    NUXUIDFromString("908C3A6B-F119-11D6-AD24-00039383008C");

class INUXTraceSink : public INUXUnknown {
public:
    virtual int32_t WriteTrace(uint32_t level, const char* text) = 0;

protected:
    ~INUXTraceSink() = default;
};
