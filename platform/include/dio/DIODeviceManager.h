#pragma once

// The digital-I/O device manager: the video hardware of the machine, which an
// export lends to other components (a movie's codecs may need it) and takes
// back afterwards. Get answers null on a machine without such hardware.

#include <cstdint>

class DIODeviceManager {
public:
    static DIODeviceManager* Get();

    virtual void ReleaseHardware() = 0;
    // Takes the hardware back, waiting at most timeoutMs milliseconds.
    virtual void ReacquireHardware(int32_t timeoutMs) = 0;

protected:
    ~DIODeviceManager() = default;
};

namespace Flumex::HWCaps {
// Whether the hardware is released while others use it (device null: the
// machine's own).
bool GetReleasesHWForSharing(void* device, int32_t flags);
}  // namespace Flumex::HWCaps
