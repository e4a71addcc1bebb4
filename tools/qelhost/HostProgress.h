#pragma once

// The host's progress object for an export: it draws nothing, and answers
// "aborted" once the user pressed Ctrl-C, which cancels the export the way the
// editor's cancel button does (the export then cleans up and raises
// "BASE_USER_ABORT").

#include <cstdint>
#include <string>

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

// The host's progress bar: every DisplayTherm of the export draws one line per
// stage on standard error, redrawn in place, and answers the Ctrl-C of
// `interrupt` as the user's cancel. One at a time, inside `interrupt`'s life.
class ProgressLine {
public:
    explicit ProgressLine(HostProgress& interrupt);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

private:
    bool Draw(const char* text, int32_t current, int32_t total);

    HostProgress& m_interrupt;
    bool m_drawn = false;
    std::string m_text;
    int32_t m_percent = -1;
};

}  // namespace qelhost
