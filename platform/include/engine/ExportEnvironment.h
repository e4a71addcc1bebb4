#pragma once

// Engine state that an export touches around its play: the proxy mode of the
// play, the buffer-locator cache and the host's monitor-setting callback.

#include <cstdint>

// Which media a play reads: 0 the full-resolution media, other values proxies.
using ProxyMode = int32_t;

class ALocateBufferMgr {
public:
    // Forgets where the media's buffers were found (before an export's play).
    static void ClearCache();
};

// The host's callback that sets the monitor mode; none unless the host set one.
using MonitorSettingCallback = void (*)(int32_t value);
MonitorSettingCallback GetMonitorSettingCallback();
void SetMonitorSettingCallback(MonitorSettingCallback callback);
