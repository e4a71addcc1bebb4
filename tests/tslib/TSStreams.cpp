/*
 * Encodes generated video, cuts elementary streams into access units, and places bytes where a
 * read outside them can be caught. EncodePictures feeds Concat, whose joined stream
 * SplitAccessUnits can cut again. TraceHeaders applies the same cutting rule to parsed headers, so
 * its units can be matched by index with the byte units.
 */
#include "TSStreams.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

#include "support/HeaderTrace.h"

namespace tstest {

Exact::Exact(const Bytes& b) : Exact(b.data(), b.size()) {}

// An empty input still gets a one-byte block, while size stays 0.
Exact::Exact(const uint8_t* p, size_t n) : data(new uint8_t[n ? n : 1]), size(n) {
    if (n) std::copy(p, p + n, data.get());
}

std::vector<qelsim::CodedPicture> EncodePictures(const qelsim::EncoderSettings& settings,
                                                 int frames) {
    qelsim::VideoEncoder encoder(settings);
    std::vector<qelsim::CodedPicture> out;
    for (int f = 0; f < frames; ++f) {
        for (auto& p : encoder.EncodeGenerated(7, f)) out.push_back(std::move(p));
    }
    // Pictures the encoder still holds after the last frame come out only here.
    for (auto& p : encoder.Flush()) out.push_back(std::move(p));
    return out;
}

Bytes Concat(const std::vector<qelsim::CodedPicture>& pictures) {
    Bytes out;
    for (const auto& p : pictures) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}

std::vector<Bytes> SplitAccessUnits(const Bytes& s) {
    std::vector<Bytes> units;
    size_t start = SIZE_MAX;
    bool pictureSeen = false;
    // Written as i + 3 < size because size() - 3 would wrap around on inputs shorter than three
    // bytes.
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1) continue;
        const uint8_t code = s[i + 3];
        if (code != 0xB3 && code != 0xB8 && code != 0x00) continue;
        // Bytes ahead of the first matching start code belong to no unit and are dropped. For
        // codes B3 B8 00 00, B8 and the first 00 stay in the unit opened at B3, and the second 00
        // cuts.
        if (start == SIZE_MAX) {
            start = i;
        } else if (pictureSeen) {
            units.emplace_back(s.begin() + std::ptrdiff_t(start), s.begin() + std::ptrdiff_t(i));
            start = i;
            pictureSeen = false;
        }
        // Must follow the cut above, which clears the flag: the picture that opens a new unit
        // counts as that unit's own.
        if (code == 0x00) pictureSeen = true;
    }
    if (start != SIZE_MAX) units.emplace_back(s.begin() + std::ptrdiff_t(start), s.end());
    return units;
}

// The pointer refers into headers and dangles once that vector is changed or destroyed.
const TraceHeader* TraceUnit::Find(const std::string& name) const {
    for (const auto& h : headers) {
        if (h.name == name) return &h;
    }
    return nullptr;
}

int TraceUnit::Count(const std::string& name) const {
    return int(std::count_if(headers.begin(), headers.end(),
                             [&](const TraceHeader& h) { return h.name == name; }));
}

Trace TraceHeaders(const std::string& path) {
    Trace trace;
    qeltest::HeaderTrace packets = qeltest::TraceHeaders(path);
    trace.error = packets.error;
    std::vector<TraceHeader> headers;
    for (qeltest::TracePacket& packet : packets.packets) {
        for (TraceHeader& h : packet.headers) headers.push_back(std::move(h));
    }
    // Cut into access units as SplitAccessUnits cuts the bytes.
    bool pictureSeen = false;
    for (TraceHeader& h : headers) {
        const bool opens = h.name == "Sequence Header" || h.name == "Group of Pictures Header" ||
                           h.name == "Picture Header";
        if (opens && (trace.units.empty() || pictureSeen)) {
            trace.units.emplace_back();
            pictureSeen = false;
        }
        if (h.name == "Picture Header") pictureSeen = true;
        // The move comes last because the name is compared above.
        if (!trace.units.empty()) trace.units.back().headers.push_back(std::move(h));
    }
    return trace;
}

}  // namespace tstest

namespace tstest {

GuardedPage::GuardedPage() : m_page(size_t(sysconf(_SC_PAGESIZE))) {
    void* p = mmap(nullptr, 3 * m_page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("mmap failed");
    m_base = static_cast<uint8_t*>(p);
    mprotect(m_base + m_page, m_page, PROT_READ | PROT_WRITE);
}

GuardedPage::~GuardedPage() { munmap(m_base, 3 * m_page); }

// The bytes must fit in one page. With 4096-byte pages, 100 bytes start at offset 8092, so index
// 100 is the first byte of the closing guard page.
const uint8_t* GuardedPage::AtEnd(const Bytes& bytes) {
    uint8_t* p = m_base + 2 * m_page - bytes.size();
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// Catches reads before the buffer; reads past a short one land in the rest of the page.
const uint8_t* GuardedPage::AtStart(const Bytes& bytes) {
    uint8_t* p = m_base + m_page;
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

}  // namespace tstest
