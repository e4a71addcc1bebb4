// A writer in in-place edit mode replaces the range it received inside the
// track files a whole writeback left in its media folder: the samples of a
// WAV file, the pictures of a stream of constant-size pictures, the packets
// of an ANC file. Every file is
// checked and patched in a copy before the first one is replaced, so a
// refused or failed replacement leaves all of them as they were.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ixa/SimIxa.h"
#include "nux/NUXResult.h"

namespace qelsim::ixasim {
namespace {

namespace fs = std::filesystem;

// The in-place switch of the writer parameters: {B140695C-6D02-4C55-B81B-F9ECE3FCBE31}.
constexpr _nuxUID kInplaceSwitch = NUXUIDFromString("B140695C-6D02-4C55-B81B-F9ECE3FCBE31");

uint32_t GetLE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// One file with its new bytes, written next to it until every file is ready.
struct Patched {
    std::string path;
    std::string temporary;
};

class Replacement {
public:
    explicit Replacement(std::string folder) : m_folder(std::move(folder)) {}
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() {
        for (const Patched& p : m_patched) std::remove(p.temporary.c_str());
    }

    // Patches a copy of the track's file; false (and why) when it cannot.
    bool Prepare(uint32_t group, int32_t track, const IxaTrackRecord& record) {
        const std::string base =
            m_folder + "/g" + std::to_string(group) + "_t" + std::to_string(track);
        switch (record.format.kind) {
            case IXA::kSampleKindAudio:
                return PatchSound(base + ".wav", record);
            case IXA::kSampleKindVideo:
                if (record.format.compressionId == 0) {
                    return Refuse(base, "uncompressed pictures are not replaced in place");
                }
                return PatchPictures(base + CodedExtensionOf(record.bytes), record);
            case IXA::kSampleKindData:
                return PatchPackets(base + ".anc", record);
            default:
                return Refuse(base, "samples of an unknown kind");
        }
    }

    // Replaces the files with their patched copies.
    bool Commit() {
        for (Patched& p : m_patched) {
            std::error_code failed;
            fs::rename(p.temporary, p.path, failed);
            if (failed) return Refuse(p.path, failed.message());
            p.temporary.clear();
        }
        m_patched.clear();
        return true;
    }

    const std::string& Why() const { return m_why; }

private:
    bool Refuse(const std::string& path, const std::string& why) {
        m_why = path + ": " + why;
        return false;
    }
    bool OutsideFile(const std::string& path, int64_t position) {
        return Refuse(path, "samples from " + std::to_string(position) + " lie outside the file");
    }

    // The file as it stands, with each write's bytes at offset + position x unit.
    bool Patch(const std::string& path, std::vector<uint8_t>& bytes, const IxaTrackRecord& record,
               size_t offset, size_t unit) {
        for (const IxaSampleWrite& w : record.writes) {
            const size_t at = offset + size_t(w.position) * unit;
            if (w.position < 0 || size_t(w.size) != size_t(w.count) * unit ||
                at + w.size > bytes.size()) {
                return OutsideFile(path, w.position);
            }
            std::copy_n(record.bytes.begin() + ptrdiff_t(w.offset), w.size,
                        bytes.begin() + ptrdiff_t(at));
        }
        return Keep(path, bytes);
    }

    // The new bytes of the file, beside it.
    bool Keep(const std::string& path, const std::vector<uint8_t>& bytes) {
        Patched patched{path, path + ".inplace"};
        std::ofstream out(patched.temporary, std::ios::binary | std::ios::trunc);
        m_patched.push_back(patched);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        return out ? true : Refuse(path, "cannot write the replaced file");
    }

    // The ANC file of WriteTrackFile: each edit unit's packet as a 32-bit
    // big-endian length and its bytes; a unit's packet may change its size.
    bool PatchPackets(const std::string& path, const IxaTrackRecord& record) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(path, bytes)) return Refuse(path, "no such file");
        std::vector<std::vector<uint8_t>> units;
        for (size_t at = 0; at < bytes.size();) {
            if (bytes.size() - at < 4) return Refuse(path, "not an ANC file of the writer");
            const size_t size = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 |
                                size_t(bytes[at + 2]) << 8 | bytes[at + 3];
            at += 4;
            if (bytes.size() - at < size) return Refuse(path, "not an ANC file of the writer");
            units.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size));
            at += size;
        }
        for (const IxaSampleWrite& w : record.writes) {
            if (w.position < 0 || w.count != 1 || size_t(w.position) >= units.size()) {
                return OutsideFile(path, w.position);
            }
            const auto first = record.bytes.begin() + ptrdiff_t(w.offset);
            units[size_t(w.position)].assign(first, first + w.size);
        }
        bytes.clear();
        for (const auto& unit : units) {
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(uint8_t(unit.size() >> shift));
            bytes.insert(bytes.end(), unit.begin(), unit.end());
        }
        return Keep(path, bytes);
    }

    // The WAV file of WriteTrackFile: the same header for its sound, then the samples.
    bool PatchSound(const std::string& path, const IxaTrackRecord& record) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(path, bytes)) return Refuse(path, "no such file");
        constexpr size_t kHeader = 44;
        if (bytes.size() < kHeader) return Refuse(path, "not a WAV file of the writer");
        const uint32_t dataBytes = GetLE32(bytes, kHeader - 4);
        const std::string expected = WavHeaderOf(record.format, dataBytes);
        if (bytes.size() != kHeader + dataBytes ||
            !std::equal(expected.begin(), expected.end(), bytes.begin(),
                        [](char a, uint8_t b) { return uint8_t(a) == b; })) {
            return Refuse(path, "the file's sound is not the sound received");
        }
        return Patch(path, bytes, record, kHeader, size_t(record.format.bytesPerSample));
    }

    // Coded pictures one after the other, all of the size of the new ones.
    bool PatchPictures(const std::string& path, const IxaTrackRecord& record) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(path, bytes)) return Refuse(path, "no such file");
        if (record.writes.empty()) return true;
        const size_t size = record.writes.front().size;
        for (const IxaSampleWrite& w : record.writes) {
            if (w.count != 1 || w.size != size) {
                return Refuse(path, "pictures of different sizes are not replaced in place");
            }
        }
        if (size < 4 || bytes.size() < size || bytes.size() % size != 0 ||
            !std::equal(record.bytes.begin(), record.bytes.begin() + 4, bytes.begin())) {
            return Refuse(path, "the file's pictures are not of the coding received");
        }
        return Patch(path, bytes, record, 0, size);
    }

    std::string m_folder;
    std::vector<Patched> m_patched;
    std::string m_why;
};

}  // namespace

bool IsInplaceEdit(const IxaWriterScript& script) {
    const auto it = script.parameters.find(kInplaceSwitch);
    if (it == script.parameters.end()) return false;
    for (uint8_t b : it->second.data) {
        if (b != 0) return true;
    }
    return false;
}

int32_t ReplaceTrackRanges(const std::string& folder,
                           const std::map<uint32_t, std::map<int32_t, IxaTrackRecord>>& groups,
                           std::string* why) {
    Replacement replacement(folder);
    bool ok = !folder.empty();
    for (const auto& [group, tracks] : groups) {
        for (const auto& [track, record] : tracks) {
            if (ok && !record.writes.empty()) ok = replacement.Prepare(group, track, record);
        }
    }
    if (ok) ok = replacement.Commit();
    if (ok) return NUX_S_OK;
    if (why) *why = folder.empty() ? "no media folder" : replacement.Why();
    return NUX_E_FAIL;
}

}  // namespace qelsim::ixasim
