#pragma once

// QuickTime atoms in memory: a big-endian writer that nests atoms (each
// atom's size patched when it ends) and a checked reader of an atom's
// children.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelsim::qtsim {

// A malformed movie: an atom that does not fit its parent, a table cut short.
class MovieFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline uint16_t GetU16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t GetU32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t GetU64(const uint8_t* p) { return (uint64_t(GetU32(p)) << 32) | GetU32(p + 4); }
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void PutU64(uint8_t* p, uint64_t v) {
    PutU32(p, uint32_t(v >> 32));
    PutU32(p + 4, uint32_t(v));
}

class AtomWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(uint8_t(v >> 8));
        U8(uint8_t(v));
    }
    void U32(uint32_t v) {
        U16(uint16_t(v >> 16));
        U16(uint16_t(v));
    }
    void U64(uint64_t v) {
        U32(uint32_t(v >> 32));
        U32(uint32_t(v));
    }
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    void Bytes(const std::vector<uint8_t>& bytes) { Bytes(bytes.data(), bytes.size()); }
    void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    // A Pascal string in a field of fieldSize bytes (the text cut to fit).
    void PascalString(const std::string& text, size_t fieldSize) {
        const size_t length = std::min(text.size(), fieldSize - 1);
        U8(uint8_t(length));
        Bytes(text.data(), length);
        Zeros(fieldSize - 1 - length);
    }
    // The unity matrix of a track or movie header.
    void Matrix() {
        const uint32_t m[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
        for (uint32_t v : m) U32(v);
    }

    // Starts an atom of the type; End(the answer) closes it.
    size_t Begin(uint32_t type) {
        const size_t start = m_bytes.size();
        U32(0);
        U32(type);
        return start;
    }
    // Starts a full atom (version and flags after the type).
    size_t BeginFull(uint32_t type, uint8_t version, uint32_t flags) {
        const size_t start = Begin(type);
        U32((uint32_t(version) << 24) | (flags & 0xFFFFFF));
        return start;
    }
    void End(size_t start) {
        const size_t size = m_bytes.size() - start;
        if (size > UINT32_MAX) throw MovieFormatError("atom larger than 4 GiB");
        PutU32(&m_bytes[start], uint32_t(size));
    }

    size_t Size() const { return m_bytes.size(); }
    std::vector<uint8_t>& Data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// One atom inside a block: its type and payload (after the 8- or 16-byte header).
struct AtomView {
    uint32_t type = 0;
    const uint8_t* payload = nullptr;
    size_t size = 0;  // of the payload
};

// The atoms that fill [data, data + size) one after another. An atom that
// does not fit raises MovieFormatError; fewer than 8 bytes left over (the
// terminator some writers put after a list) end the list.
std::vector<AtomView> ReadAtoms(const uint8_t* data, size_t size);
// The first child of the type, or nullptr.
const AtomView* FindAtom(const std::vector<AtomView>& atoms, uint32_t type);

// Bounds-checked reading of one atom's payload.
class PayloadReader {
public:
    explicit PayloadReader(const AtomView& atom) : m_p(atom.payload), m_left(atom.size) {}
    PayloadReader(const uint8_t* p, size_t size) : m_p(p), m_left(size) {}
    const uint8_t* Take(size_t n) {
        if (n > m_left) throw MovieFormatError("atom cut short");
        const uint8_t* at = m_p;
        m_p += n;
        m_left -= n;
        return at;
    }
    uint8_t U8() { return *Take(1); }
    uint16_t U16() { return GetU16(Take(2)); }
    uint32_t U32() { return GetU32(Take(4)); }
    uint64_t U64() { return GetU64(Take(8)); }
    size_t Left() const { return m_left; }
    // Entry counts are checked against what is left, so a lying count
    // cannot make a table larger than its atom.
    uint32_t Count(size_t entrySize) {
        const uint32_t count = U32();
        if (entrySize && uint64_t(count) * entrySize > m_left)
            throw MovieFormatError("table count beyond its atom");
        return count;
    }

private:
    const uint8_t* m_p;
    size_t m_left;
};

}  // namespace qelsim::qtsim
