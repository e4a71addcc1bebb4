#pragma once

// An XDCAM HD file taken apart with the tests' own reader: its partitions
// (the bytes each one holds before the essence resumes), its content packages
// (where each item lies, counted in the essence stream) and its random index
// pack; and the values the partition packs, index segments and random index
// pack must state, computed from that layout and the coded pictures alone.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/MediaEncode.h"

#include "MxfReader.h"

namespace hdtest {

using mxftest::BE;
using mxftest::Bytes;
using mxftest::Expect;
using mxftest::Key;
using mxftest::KLV;
using mxftest::UL;

inline const Key kIndexSegmentKey = UL("06.0e.2b.34.02.53.01.01.0d.01.02.01.01.10.01.00");
inline const Key kSystemItemKey = UL("06.0e.2b.34.02.05.01.01.0d.01.03.01.04.01.01.00");
inline const Key kPictureKey = UL("06.0e.2b.34.01.02.01.01.0d.01.03.01.15.01.05.00");
inline const Key kANCKey = UL("06.0e.2b.34.01.02.01.01.0d.01.03.01.17.01.02.01");
inline const Key kRIPKey = UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.11.01.00");
inline const Key kMpeg2Label = UL("06.0e.2b.34.04.01.01.02.0d.01.03.01.02.04.60.01");
inline const Key kAES3Label = UL("06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.03.00");
inline const Key kANCLabel = UL("06.0e.2b.34.04.01.01.09.0d.01.03.01.02.0e.00.00");
inline const Key kMultipleLabel = UL("06.0e.2b.34.04.01.01.03.0d.01.03.01.02.7f.01.00");
inline const Key kOP1a = UL("06.0e.2b.34.04.01.01.01.0d.01.02.01.01.01.09.00");

// Byte 14 of a partition pack key: 2 header, 3 body, 4 footer; 0 otherwise.
inline int PartitionKind(const Key& key) {
    Key generic = key;
    generic[13] = 0;
    if (generic != UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.00.04.00")) return 0;
    return key[13] >= 2 && key[13] <= 4 ? key[13] : 0;
}

inline bool IsSoundElement(const Key& key) {
    Key generic = key;
    generic[13] = generic[15] = 0;
    return generic == UL("06.0e.2b.34.01.02.01.01.0d.01.03.01.16.00.03.00");
}

struct Partition {
    int kind = 0;
    size_t offset = 0;
    KLV pack;
    size_t bytes = 0;  // the pack and everything up to the essence (or the RIP)
    std::optional<KLV> index;
    uint64_t essenceBefore = 0;  // essence bytes in the file before it
    // Content packages following it (before the next partition).
    size_t firstPackage = 0, packageCount = 0;
};

struct Package {
    size_t offset = 0;     // of its system item in the file
    uint64_t essence = 0;  // of its system item in the essence stream
    size_t size = 0;       // every item with its fill
    size_t systemItem = 0;
    size_t pictureSlot = 0;            // the picture element with its fill
    std::vector<size_t> soundOffsets;  // from the package's start
    std::vector<size_t> soundSlots;
    std::optional<KLV> anc;
    size_t ancSlot = 0;
    KLV picture;
};

struct HdFileLayout {
    Bytes bytes;
    std::vector<KLV> klvs;
    std::vector<Partition> partitions;
    std::vector<Package> packages;
    std::optional<KLV> rip;

    explicit HdFileLayout(const std::string& path) : bytes(mxftest::ReadFile(path)) {
        klvs = mxftest::ParseKLVs(bytes);
        uint64_t essence = 0;
        Partition* partition = nullptr;
        Package* package = nullptr;
        size_t* slot = nullptr;  // the item that a fill pads
        for (const KLV& k : klvs) {
            if (const int kind = PartitionKind(k.key)) {
                package = nullptr;
                partitions.push_back({});
                partition = &partitions.back();
                partition->kind = kind;
                partition->offset = k.offset;
                partition->pack = k;
                partition->essenceBefore = essence;
                partition->firstPackage = packages.size();
                partition->bytes = k.Size();
                continue;
            }
            if (k.key == kRIPKey) {
                rip = k;
                partition = nullptr;
                package = nullptr;
                continue;
            }
            if (k.key == kSystemItemKey) {
                partition = nullptr;
                packages.push_back({});
                package = &packages.back();
                package->offset = k.offset;
                package->essence = essence;
                if (!partitions.empty()) ++partitions.back().packageCount;
            }
            if (partition) {
                partition->bytes += k.Size();
                if (k.key == kIndexSegmentKey) partition->index = k;
                continue;
            }
            if (!package) {
                ADD_FAILURE() << "item outside any partition or package at " << k.offset;
                continue;
            }
            essence += k.Size();
            package->size += k.Size();
            if (k.key == kSystemItemKey || (k.key[4] == 0x02 && k.key[5] == 0x43)) {
                slot = &package->systemItem;  // the pack and the package metadata set
            } else if (k.key == kPictureKey) {
                package->picture = k;
                slot = &package->pictureSlot;
            } else if (IsSoundElement(k.key)) {
                package->soundOffsets.push_back(k.offset - package->offset);
                package->soundSlots.push_back(0);
                slot = &package->soundSlots.back();
            } else if (k.key == kANCKey) {
                package->anc = k;
                slot = &package->ancSlot;
            } else if (!mxftest::IsFill(k)) {
                ADD_FAILURE() << "unexpected item in a package at " << k.offset;
                slot = nullptr;
            }
            if (slot) *slot += k.Size();
        }
    }

    const Partition* Footer() const {
        return !partitions.empty() && partitions.back().kind == 4 ? &partitions.back() : nullptr;
    }
};

// Temporal offset, key-frame offset and flags of every stored picture, from
// the pictures' display order alone.
struct ExpectedEntry {
    int8_t temporalOffset = 0;
    int8_t keyFrameOffset = 0;
    uint8_t flags = 0;
};

inline std::vector<ExpectedEntry> ExpectedEntries(
    const std::vector<qelsim::CodedPicture>& pictures) {
    std::vector<ExpectedEntry> out(pictures.size());
    for (size_t stored = 0; stored < pictures.size(); ++stored) {
        // The entry of display position d tells where the picture shown at d is stored.
        const size_t shownAt = size_t(pictures[stored].frame);
        if (shownAt < out.size())
            out[shownAt].temporalOffset = int8_t(int64_t(stored) - int64_t(shownAt));
    }
    int64_t lastI = -1, previousI = -1;
    for (size_t stored = 0; stored < pictures.size(); ++stored) {
        const auto& p = pictures[stored];
        ExpectedEntry& e = out[stored];
        switch (p.type) {
            case qelsim::PictureType::I:
                previousI = lastI;
                lastI = int64_t(stored);
                e.flags = stored == 0 ? 0xC0 : 0x40;  // only the first opens a closed sequence
                break;
            case qelsim::PictureType::P:
                e.flags = 0x22;
                e.keyFrameOffset = int8_t(lastI - int64_t(stored));
                break;
            case qelsim::PictureType::B: {
                e.flags = 0x33;
                // A B picture shown before the latest I picture belongs to the GOP before it.
                const bool leading = lastI >= 0 && p.frame < pictures[size_t(lastI)].frame;
                e.keyFrameOffset = int8_t((leading ? previousI : lastI) - int64_t(stored));
                break;
            }
        }
    }
    return out;
}

// The bytes an index segment of packages [first, first + count) must hold
// (its InstanceUID taken from `segment`), with its fill up to `total`.
inline Bytes ExpectedIndexSegment(const HdFileLayout& file, const KLV& segment, size_t first,
                                  size_t count, const std::vector<ExpectedEntry>& entries,
                                  uint32_t rateNum, uint32_t rateDen, uint32_t channels,
                                  bool withANC) {
    const Package& p0 = file.packages[first];
    const uint32_t soundSlot = p0.soundSlots.empty() ? 0 : uint32_t(p0.soundSlots[0]);
    const uint32_t deltas = channels + 2 + (withANC ? 1 : 0);
    Expect e;
    e.K(kIndexSegmentKey).U(0x83, 1).U(15 * count + 6 * deltas + 109, 3);
    e.U(0x3c0a, 2).U(16, 2).Raw(Bytes(segment.value + 4, segment.value + 20));
    e.U(0x3f0b, 2).U(8, 2).U(rateNum, 4).U(rateDen, 4);
    e.U(0x3f0c, 2).U(8, 2).U(first, 8);
    e.U(0x3f0d, 2).U(8, 2).U(count, 8);
    e.U(0x3f05, 2).U(4, 2).U(0, 4);
    e.U(0x3f06, 2).U(4, 2).U(1, 4);
    e.U(0x3f07, 2).U(4, 2).U(2, 4);
    e.U(0x3f08, 2).U(1, 2).U(1, 1);
    e.U(0x3f09, 2).U(6 * deltas + 8, 2).U(deltas, 4).U(6, 4);
    e.U(0, 1).U(0, 1).U(0, 4);       // system item
    e.U(0xff, 1).U(0, 1).U(512, 4);  // picture, reordered
    for (uint32_t k = 0; k < channels + (withANC ? 1 : 0); ++k)
        e.U(0, 1).U(1, 1).U(k * soundSlot, 4);
    e.U(0x3f0a, 2).U(15 * count + 8, 2).U(count, 4).U(15, 4);
    for (size_t j = first; j < first + count; ++j) {
        const Package& p = file.packages[j];
        e.U(uint8_t(entries[j].temporalOffset), 1).U(uint8_t(entries[j].keyFrameOffset), 1);
        e.U(entries[j].flags, 1)
            .U(p.essence, 8)
            .U(p.soundOffsets.empty() ? p.size : p.soundOffsets[0], 4);
    }
    return e.bytes;
}

struct HdExpectations {
    uint32_t rateNum = 25, rateDen = 1;
    uint32_t channels = 2;
    uint32_t soundSlot = 4096;
    uint32_t bytesPerSample = 2;
    bool withANC = false;
    // Samples of each channel in package j.
    uint32_t (*samples)(bool ntsc, uint32_t frame) = nullptr;
};

inline Bytes ExpectedPack(int kind, uint64_t thisPartition, uint64_t previous, uint64_t footer,
                          uint64_t headerBytes, uint64_t indexBytes, uint32_t indexSID,
                          uint64_t bodyOffset, uint32_t bodySID, bool withANC) {
    Key key = UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.00.04.00");
    key[13] = uint8_t(kind);
    const uint32_t containers = withANC ? 4 : 3;
    Expect e;
    e.K(key).U(0x83, 1).U(88 + 16 * containers, 3).U(1, 2).U(2, 2).U(512, 4);
    e.U(thisPartition, 8).U(previous, 8).U(footer, 8).U(headerBytes, 8).U(indexBytes, 8);
    e.U(indexSID, 4).U(bodyOffset, 8).U(bodySID, 4).K(kOP1a).U(containers, 4).U(16, 4);
    e.K(kMpeg2Label).K(kAES3Label);
    if (withANC) e.K(kANCLabel);
    e.K(kMultipleLabel);
    return e.bytes;
}

inline Bytes Span(const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

// Every partition pack, index segment and the random index pack byte for
// byte, and every content package's items, against the file's own layout and
// the pictures it was made of.
inline void ExpectHdStructure(const HdFileLayout& file,
                              const std::vector<qelsim::CodedPicture>& pictures,
                              const HdExpectations& x) {
    ASSERT_GE(file.partitions.size(), 3u);
    ASSERT_EQ(file.packages.size(), pictures.size());
    ASSERT_TRUE(file.rip.has_value());
    EXPECT_EQ(file.rip->End(), file.bytes.size());
    const auto entries = ExpectedEntries(pictures);
    const bool ntsc = x.rateDen == 1001;

    std::vector<std::pair<uint32_t, uint64_t>> ripEntries;
    std::set<Bytes> segmentUIDs;
    const Partition* previousBody = nullptr;
    for (size_t i = 0; i < file.partitions.size(); ++i) {
        const Partition& p = file.partitions[i];
        SCOPED_TRACE("partition at " + std::to_string(p.offset));
        EXPECT_EQ(p.offset % 512, 0u);
        // The pack and its fill fill the first grid cell.
        const size_t packEnd = p.pack.End();
        const uint64_t previous = i == 0 ? 0 : file.partitions[i - 1].offset;
        Bytes expected;
        if (i == 0) {
            EXPECT_EQ(p.kind, 2);
            EXPECT_EQ(p.offset, 0u);
            EXPECT_FALSE(p.index.has_value());
            expected = ExpectedPack(2, 0, 0, 0, p.bytes - 512, 0, 0, 0, 0, x.withANC);
            ripEntries.push_back({0, 0});
        } else {
            const bool footer = i + 1 == file.partitions.size();
            EXPECT_EQ(p.kind, footer ? 4 : 3);
            const uint64_t indexBytes = p.bytes - 512;
            EXPECT_EQ(p.index.has_value(), indexBytes != 0);
            if (footer) {
                expected = ExpectedPack(4, p.offset, previous, p.offset, 0, indexBytes,
                                        indexBytes ? 1 : 0, 0, 0, x.withANC);
            } else {
                expected = ExpectedPack(3, p.offset, previous, 0, 0, indexBytes, indexBytes ? 1 : 0,
                                        p.essenceBefore, 2, x.withANC);
                // A body partition opens before an I picture.
                ASSERT_GT(p.packageCount, 0u);
                EXPECT_EQ(pictures[p.firstPackage].type, qelsim::PictureType::I);
            }
            ripEntries.push_back({footer ? 0 : 2, p.offset});
            // The segment indexes the packages of the body partition before.
            if (previousBody == nullptr) {
                EXPECT_EQ(indexBytes, 0u) << "the first body partition follows no essence";
            } else if (p.index) {
                const KLV& s = *p.index;
                EXPECT_EQ(s.offset, p.offset + 512);
                EXPECT_EQ(Span(file.bytes, s.offset, s.End()),
                          ExpectedIndexSegment(file, s, previousBody->firstPackage,
                                               previousBody->packageCount, entries, x.rateNum,
                                               x.rateDen, x.channels, x.withANC));
                EXPECT_TRUE(segmentUIDs.insert(Bytes(s.value + 4, s.value + 20)).second);
            } else {
                ADD_FAILURE() << "no index of the partition at " << previousBody->offset;
            }
            if (!footer) previousBody = &p;
        }
        EXPECT_EQ(Span(file.bytes, p.offset, p.offset + expected.size()), expected);
        ASSERT_LT(p.offset + expected.size() + 20, file.bytes.size());
        const auto fill = mxftest::ParseKLVs(file.bytes.data(), p.offset + 512, packEnd);
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_TRUE(mxftest::IsFill(fill[0]));
    }
    size_t indexed = 0;
    for (const Partition& p : file.partitions) {
        if (p.kind == 3) indexed += p.packageCount;
    }
    EXPECT_EQ(indexed, pictures.size());

    Expect rip;
    const size_t n = ripEntries.size();
    rip.K(kRIPKey).U(0x83, 1).U(12 * n + 4, 3);
    for (auto [sid, offset] : ripEntries) rip.U(sid, 4).U(offset, 8);
    rip.U(12 * n + 24, 4);
    EXPECT_EQ(Span(file.bytes, file.rip->offset, file.rip->End()), rip.bytes);

    for (size_t j = 0; j < file.packages.size(); ++j) {
        const Package& p = file.packages[j];
        SCOPED_TRACE("package " + std::to_string(j));
        EXPECT_EQ(p.systemItem, 512u);
        EXPECT_EQ(p.picture.offset, p.offset + 512);
        EXPECT_EQ(Span(file.bytes, p.picture.offset + p.picture.kl, p.picture.End()),
                  pictures[j].bytes);
        EXPECT_EQ(p.picture.berBytes, 4u);
        EXPECT_EQ(p.pictureSlot, (pictures[j].bytes.size() + 40) / 2048 * 2048 + 2048);
        ASSERT_EQ(p.soundOffsets.size(), x.channels);
        for (uint32_t c = 0; c < x.channels; ++c) {
            EXPECT_EQ(p.soundOffsets[c], 512 + p.pictureSlot + c * x.soundSlot);
            EXPECT_EQ(p.soundSlots[c], x.soundSlot);
            const size_t at = p.offset + p.soundOffsets[c];
            const auto sound = mxftest::ParseKLVs(file.bytes.data(), at + p.soundSlots[c], at);
            EXPECT_EQ(sound[0].length, size_t(x.samples(ntsc, uint32_t(j))) * x.bytesPerSample);
            EXPECT_EQ(sound[0].key[13], x.channels);
            EXPECT_EQ(sound[0].key[15], c);
        }
        if (p.anc) {
            EXPECT_EQ(p.anc->offset, p.offset + 512 + p.pictureSlot + x.channels * x.soundSlot);
            EXPECT_EQ(p.ancSlot, (p.anc->Size() + 20) / 512 * 512 + 512);
        }
    }
}

}  // namespace hdtest
