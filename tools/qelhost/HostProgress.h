#pragma once

// The host's progress object for an export: it draws nothing, and answers
// "aborted" once the user pressed Ctrl-C, which cancels the export the way the
// editor's cancel button does (the export then cleans up and raises
// "BASE_USER_ABORT").

#include <cstdint>

#include "engine/IExportProgress.h"

namespace qelhost {

class HostProgress : public IExportProgress {
public:
    // Installs the Ctrl-C handler for the life of the object.
    HostProgress();
    ~HostProgress() override;
    HostProgress(const HostProgress&) = delete;
    HostProgress& operator=(const HostProgress&) = delete;

    bool IsAborted() override;
    void SetProgress(int64_t current, int64_t total) override;
    int64_t Current() const { return m_current; }

private:
    int64_t m_current = 0;
};

}  // namespace qelhost
