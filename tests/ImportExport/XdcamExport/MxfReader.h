#pragma once

// A small MXF reader of the tests' own, written from SMPTE 336M/377M and
// independent of the writer: KLV items with BER lengths of any form, local
// sets with 2-byte tags, and labels spelt as the standards print them.

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/WholeFile.h"

namespace mxftest {

using Bytes = std::vector<uint8_t>;
using Key = std::array<uint8_t, 16>;

// "06.0e.2b.34.01..." (dots or spaces between the bytes).
inline Key UL(const std::string& text) {
    Key key{};
    size_t n = 0;
    for (size_t i = 0; i < text.size() && n < 16;) {
        if (text[i] == '.' || text[i] == ' ') {
            ++i;
            continue;
        }
        key[n++] = uint8_t(std::stoul(text.substr(i, 2), nullptr, 16));
        i += 2;
    }
    if (n != 16) throw std::invalid_argument("not a 16-byte label: " + text);
    return key;
}

inline Bytes Of(const Key& key) { return Bytes(key.begin(), key.end()); }

inline uint64_t BE(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}
inline uint64_t BE(const Bytes& b, size_t at, int bytes) { return BE(b.data() + at, bytes); }

inline std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char part[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(part, sizeof part, i ? " %02x" : "%02x", p[i]);
        s += part;
    }
    return s;
}
inline std::string Hex(const Bytes& b) { return Hex(b.data(), b.size()); }

// Big-endian composition of expected bytes.
struct Expect {
    Bytes bytes;
    Expect& U(uint64_t v, int size) {
        for (int i = size - 1; i >= 0; --i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Expect& K(const Key& key) {
        for (uint8_t b : key) bytes.push_back(b);
        return *this;
    }
    Expect& Raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    Expect& Z(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

struct KLV {
    Key key{};
    size_t offset = 0;    // of the key
    size_t kl = 0;        // key and length bytes
    size_t length = 0;    // value bytes
    size_t berBytes = 0;  // bytes of the BER length
    const uint8_t* value = nullptr;
    size_t End() const { return offset + kl + length; }
    size_t Size() const { return kl + length; }
    Bytes Value() const { return Bytes(value, value + length); }
};

// The KLV items of data[from, to); throws when one runs past the end.
inline std::vector<KLV> ParseKLVs(const uint8_t* data, size_t to, size_t from = 0) {
    std::vector<KLV> out;
    size_t at = from;
    while (at < to) {
        if (to - at < 17) throw std::runtime_error("truncated key at " + std::to_string(at));
        KLV k;
        k.offset = at;
        std::copy(data + at, data + at + 16, k.key.begin());
        size_t p = at + 16;
        const uint8_t first = data[p++];
        if (first < 0x80) {
            k.length = first;
            k.berBytes = 1;
        } else {
            const int n = first & 0x7f;
            if (n > 8 || p + size_t(n) > to) throw std::runtime_error("bad BER length");
            k.length = size_t(BE(data + p, n));
            p += size_t(n);
            k.berBytes = size_t(n) + 1;
        }
        k.kl = p - at;
        if (k.length > to - p)
            throw std::runtime_error("item runs past the end at " + std::to_string(at));
        k.value = data + p;
        out.push_back(k);
        at = p + k.length;
    }
    return out;
}
inline std::vector<KLV> ParseKLVs(const Bytes& b, size_t from = 0) {
    return ParseKLVs(b.data(), b.size(), from);
}
// The items point into the bytes: they must outlive them.
std::vector<KLV> ParseKLVs(Bytes&& b, size_t from = 0) = delete;

struct LocalItem {
    uint16_t tag;
    Bytes value;
};

// The items of a local set with 2-byte tags and lengths, in order.
inline std::vector<LocalItem> ParseLocalSet(const KLV& set) {
    std::vector<LocalItem> items;
    size_t p = 0;
    while (p < set.length) {
        if (set.length - p < 4) throw std::runtime_error("truncated local item");
        const uint16_t tag = uint16_t(BE(set.value + p, 2));
        const size_t len = size_t(BE(set.value + p + 2, 2));
        p += 4;
        if (len > set.length - p) throw std::runtime_error("local item runs past its set");
        items.push_back({tag, Bytes(set.value + p, set.value + p + len)});
        p += len;
    }
    return items;
}

// Tag to value; a repeated tag throws.
inline std::map<uint16_t, Bytes> Items(const KLV& set) {
    std::map<uint16_t, Bytes> out;
    for (auto& item : ParseLocalSet(set)) {
        if (!out.emplace(item.tag, item.value).second) throw std::runtime_error("repeated tag");
    }
    return out;
}

// The 16-byte entries of a batch value (count, size 16, entries).
inline std::vector<Bytes> Batch16(const Bytes& value) {
    std::vector<Bytes> out;
    if (value.size() < 8) throw std::runtime_error("short batch");
    const uint32_t count = uint32_t(BE(value, 0, 4));
    if (BE(value, 4, 4) != 16 || value.size() != 8 + 16 * size_t(count)) {
        throw std::runtime_error("not a batch of 16-byte entries");
    }
    for (uint32_t i = 0; i < count; ++i) {
        out.emplace_back(value.begin() + 8 + 16 * i, value.begin() + 24 + 16 * i);
    }
    return out;
}

inline Bytes ReadFile(const std::string& path) { return qeltest::ReadWholeFile(path); }

inline const Key kFill = UL("06.0e.2b.34.01.01.01.01.03.01.02.10.01.00.00.00");

inline bool IsFill(const KLV& k) {
    // Fill keys differ in the version byte only.
    Key a = k.key, b = kFill;
    a[7] = b[7] = 0;
    return a == b;
}

}  // namespace mxftest
