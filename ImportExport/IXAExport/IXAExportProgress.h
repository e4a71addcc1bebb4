#pragma once

// The progress of a track-group export when the host has set no tracker:
// "Exporting Files..." on the engine's progress bar; never aborted.

#include <cstdint>

#include "engine/IExportProgress.h"

class IXAExportProgress : public IExportProgress {
public:
    bool IsAborted() override { return false; }
    void SetProgress(int64_t done, int64_t total) override;
};
