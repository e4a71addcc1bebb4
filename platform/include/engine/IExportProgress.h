#pragma once

// The progress and cancel interface that every exporter accepts.

#include <cstdint>

class IExportProgress {
public:
    virtual ~IExportProgress() = default;
    virtual bool IsAborted() = 0;
    virtual void SetProgress(int64_t current, int64_t total) = 0;
    virtual void SetMessage(const char16_t* message) {}

protected:
    void* m_context = nullptr;
};
