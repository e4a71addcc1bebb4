#pragma once

// The engine object that decides which effects are rendered before an export;
// exporters take one and hand it to the engine.

#include <cstdint>

class PrecomputeChooser {
public:
    explicit PrecomputeChooser(int32_t policy = 0) : m_policy(policy) {}
    virtual ~PrecomputeChooser() = default;
    int32_t GetPolicy() const { return m_policy; }

private:
    int32_t m_policy;
};
