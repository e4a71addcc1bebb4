/*
 * Makes version 4 GUIDs from one shared 64-bit generator and converts GUIDs to and from 16 bytes.
 * The generator starts from a random seed; SetGuidSeed makes the sequence repeatable until the
 * next reset.
 */
#include "win/Guid.h"

#include <mutex>
#include <random>

#include "qelsim/Sim.h"
#include "qelsim/Win.h"

namespace {

// splitmix64: tiny, and the same sequence on every machine for a given seed.
class GuidSource {
public:
    GuidSource() { Randomize(); }

    void Randomize() {
        std::random_device device;
        Seed((uint64_t{device()} << 32) ^ device());
    }

    void Seed(uint64_t seed) {
        std::lock_guard lock(m_mutex);
        m_state = seed;
    }

    GUID Next() {
        // Held over both draws, so threads cannot split a pair and each GUID comes from two
        // neighbouring outputs.
        std::lock_guard lock(m_mutex);
        const uint64_t high = draw();
        const uint64_t low = draw();
        GUID guid;
        guid.Data1 = static_cast<uint32_t>(high >> 32);
        guid.Data2 = static_cast<uint16_t>(high >> 16);
        // Version 4 (random) and the RFC 4122 variant.
        guid.Data3 = static_cast<uint16_t>((high & 0x0FFF) | 0x4000);
        // Most significant byte first: i == 0 takes bits 56 to 63.
        for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<uint8_t>(low >> (56 - 8 * i));
        // Clears the top two bits and sets them to binary 10, so 0xFF becomes 0xBF.
        guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
        return guid;
    }

private:
    uint64_t draw() {
        // The state just steps by a constant; the lines below mix a copy, so the output never
        // feeds back into the state.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    std::mutex m_mutex;
    uint64_t m_state = 0;
};

GuidSource& source() {
    static GuidSource s;
    return s;
}

// A reset goes back to a random seed, so a fixed seed has to be set again after it.
qelsim::ResetRegistrar g_reset([] { source().Randomize(); });

}  // namespace

HRESULT CoCreateGuid(GUID* guid) {
    if (guid == nullptr) return E_POINTER;
    *guid = source().Next();
    return S_OK;
}

// The three integers go out low byte first whatever the host's byte order, so Data1 0x11223344
// becomes 44 33 22 11. Data4 is copied in order.
void GuidToBytes(const GUID& guid, uint8_t out[16]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(guid.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<uint8_t>(guid.Data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<uint8_t>(guid.Data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) out[8 + i] = guid.Data4[i];
}

GUID GuidFromBytes(const uint8_t in[16]) {
    GUID guid;
    for (int i = 0; i < 4; ++i) guid.Data1 |= uint32_t{in[i]} << (8 * i);
    // Low byte first, as GuidToBytes writes it: 0x34 then 0x12 give 0x1234.
    guid.Data2 = static_cast<uint16_t>(in[4] | (in[5] << 8));
    guid.Data3 = static_cast<uint16_t>(in[6] | (in[7] << 8));
    for (int i = 0; i < 8; ++i) guid.Data4[i] = in[8 + i];
    return guid;
}

void qelsim::SetGuidSeed(uint64_t seed) { source().Seed(seed); }
