#pragma once

// A request for one sample of a play, as the engine's asynchronous nodes pass
// it along with the sample.

#include <cstdint>

namespace VELK {

struct SampleRequest {
    int32_t requestId = 0;  // unique per play
    int32_t priority = 0;   // the executor's priority for work done for it: 1 for the
                            // first sample of a play (it has no predecessor), else 0
    int32_t stream = 1;
    int32_t sampleIndex = 0;  // 0-based index of the sample in the play
};

}  // namespace VELK
