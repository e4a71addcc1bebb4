#pragma once

// A bin of the project. A bin may stand for a writeback volume of a
// media-access volume writer (its volume's bin).

#include <string>

#include "engine/AObject.h"

class ABin : public AObject {
public:
    static ABin* New(std::string name);

    // Whether the bin is a writeback volume's bin; false for null.
    static bool IsVolume(const ABin* bin);
    void SetVolume(bool isVolume) { m_volume = isVolume; }

    const std::string& GetName() const { return m_name; }  // UTF-8

private:
    explicit ABin(std::string name) : m_name(std::move(name)) {}

    std::string m_name;
    bool m_volume = false;
};
