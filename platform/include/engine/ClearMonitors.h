#pragma once

// The host's callback that clears its monitors, so that they let go of a file
// the writeback is about to replace; none unless the host set one.

using ClearMonitorsCallback = void (*)();
ClearMonitorsCallback GetClearMonitorsCallback();
void SetClearMonitorsCallback(ClearMonitorsCallback callback);
