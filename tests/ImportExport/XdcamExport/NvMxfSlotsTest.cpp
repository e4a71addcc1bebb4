// The operations of the encoder and its buffer stand in the slots in which
// callers of the interfaces expect them (the host numbers the destructor as
// one slot, every later operation from 1 in declaration order).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ImportExport/XdcamExport/NvMxfBuffer.h"
#include "ImportExport/XdcamExport/NvMxfEncode.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDEncode.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDWithANCEncode.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;

// The host's slot of a virtual member function. Under the Itanium C++ ABI a
// pointer to a virtual member holds 1 + its byte offset in the vtable, and
// the destructor takes two entries (complete and deleting) where the host
// counts one.
template <class F>
size_t HostSlot(F f) {
    struct {
        uintptr_t ptr;
        ptrdiff_t adj;
    } rep;
    static_assert(sizeof f == sizeof rep);
    std::memcpy(&rep, &f, sizeof rep);
    EXPECT_EQ(rep.ptr % 2, 1u) << "not a virtual member";
    return (rep.ptr - 1) / sizeof(void*) - 1;
}

using Slots = std::vector<std::pair<std::string, size_t>>;
#define SLOT(f) \
    { #f, HostSlot(&f) }

TEST(NvMxfSlots, BufferKeepsFourReservedSlotsBeforeItsSize) {
    const Slots slots = {SLOT(mxf::Buffer::Reserved1), SLOT(mxf::Buffer::Reserved2),
                         SLOT(mxf::Buffer::Reserved3), SLOT(mxf::Buffer::Reserved4),
                         SLOT(mxf::Buffer::GetSize),   SLOT(mxf::Buffer::SetSize),
                         SLOT(mxf::Buffer::GetCapacity), SLOT(mxf::Buffer::Reserve),
                         {"GetData", HostSlot(static_cast<uint8_t* (mxf::Buffer::*)()>(
                                         &mxf::Buffer::GetData))},
                         SLOT(mxf::Buffer::Attach)};
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].second, i + 1) << slots[i].first;
    mxf::BufferImp buffer(4);
    EXPECT_FALSE(buffer.Reserved1() || buffer.Reserved2() || buffer.Reserved3() ||
                 buffer.Reserved4());
}

TEST(NvMxfSlots, EncoderOperationsStandInTheirSlotsAndHdAddsItsOwnAfterThem) {
    const Slots slots = {
        SLOT(mxf::Encode::GetReserved),
        SLOT(mxf::Encode::WriteHeaderPartition),
        SLOT(mxf::Encode::WriteFooterPartition),
        SLOT(mxf::Encode::WriteBodyPartition),
        SLOT(mxf::Encode::GetVideoFrameSizes),
        SLOT(mxf::Encode::GetEssenceContainerLabel),
        SLOT(mxf::Encode::WriteSystemItem),
        SLOT(mxf::Encode::BuildVideoFrame),
        SLOT(mxf::Encode::WriteAES3SoundElement),
        SLOT(mxf::Encode::WriteSoundElement),
        SLOT(mxf::Encode::RoundUpToKAG),
        SLOT(mxf::Encode::WriteFill),
        SLOT(mxf::Encode::PadBufferTo),
        SLOT(mxf::Encode::FillToKAG),
        SLOT(mxf::Encode::PadBufferToKAG),
        SLOT(mxf::Encode::BuildPartitionPackAndPrimer),
        SLOT(mxf::Encode::BuildPreface),
        SLOT(mxf::Encode::BuildIdentification),
        SLOT(mxf::Encode::BuildContentStorage),
        SLOT(mxf::Encode::BuildEssenceContainerData),
        SLOT(mxf::Encode::BuildMaterialPackage),
        SLOT(mxf::Encode::BuildSourcePackage),
        SLOT(mxf::Encode::BuildMultipleDescriptor),
        SLOT(mxf::Encode::BuildPictureDescriptor),
        SLOT(mxf::Encode::BuildSoundDescriptor),
        SLOT(mxf::Encode::BuildSourcePackageTracks),
        SLOT(mxf::Encode::WriteIndexTableSegment),
        // The HD encoder overrides the index segment (27) and adds 28 and 29,
        // its ANC variant 30.
        SLOT(mxf::XdcamHDEncode::BuildVideoFrameLongGOP),
        SLOT(mxf::XdcamHDEncode::WriteRandomIndexPack),
        SLOT(mxf::XdcamHDEncodeWithANC::WriteANCDataDescriptor),
    };
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].second, i + 1) << slots[i].first;
    EXPECT_EQ(HostSlot(&mxf::XdcamHDEncode::WriteIndexTableSegment), 27u);
    EXPECT_EQ(HostSlot(&mxf::XdcamHDEncodeWithANC::WriteIndexTableSegment), 27u);
}

}  // namespace
