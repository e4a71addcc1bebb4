// Reading atoms of a movie.

#include "qt/QtAtoms.h"

namespace qelsim::qtsim {

std::vector<AtomView> ReadAtoms(const uint8_t* data, size_t size) {
    std::vector<AtomView> atoms;
    size_t at = 0;
    // The subtraction cannot wrap, because each step forward was checked against what was left.
    while (size - at >= 8) {
        uint64_t atomSize = GetU32(data + at);
        const uint32_t type = GetU32(data + at + 4);
        size_t header = 8;
        if (atomSize == 1) {
            if (size - at < 16) throw MovieFormatError("64-bit atom header cut short");
            atomSize = GetU64(data + at + 8);
            header = 16;
        } else if (atomSize == 0) {
            atomSize = size - at;  // runs to the end of the block
        }
        // The size includes the header, so 12 means 4 bytes of payload. A smaller size than the
        // header would wrap the payload size, and a 64-bit size of 0 would never move on.
        if (atomSize < header || atomSize > size - at)
            throw MovieFormatError("atom beyond its parent");
        atoms.push_back(AtomView{type, data + at + header, size_t(atomSize) - header});
        at += size_t(atomSize);
    }
    return atoms;
}

// The answer points into the given vector and lives no longer than it.
const AtomView* FindAtom(const std::vector<AtomView>& atoms, uint32_t type) {
    for (const AtomView& atom : atoms) {
        if (atom.type == type) return &atom;
    }
    return nullptr;
}

}  // namespace qelsim::qtsim
