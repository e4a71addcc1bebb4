/*
 * Holds the state and bookkeeping that the encoder variants share around the pieces they write.
 * The constructor turns the composition into rates, slot sizes, a start timecode and instance
 * identifiers, and raises a failure when one of these cannot be had. Header sets then grow in a
 * single work area up to m_iHeaderIndex, are filled to the grid and are copied out whole. The Add
 * functions call the virtual writers and move the body offset by the padded size, only after the
 * writer has succeeded.
 */
#include "ImportExport/XdcamExport/NvMxfEncode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Assert.h"
#include "core/Console.h"
#include "win/Guid.h"

namespace NvGenericXDCAM_MXF {
namespace {

// SMPTE 326M content-package rate byte of a rounded frame rate; 0: none.
uint8_t ContentPackageRate(int32_t roundedRate) {
    switch (roundedRate) {
        case 24:
            return 0x03;
        case 25:
            return 0x04;
        case 30:
            return 0x07;
        case 50:
            return 0x0A;
        case 60:
            return 0x0D;
        default:
            return 0;
    }
}

// The AES3 slot of a D-10 content package: 8 channels of a frame's samples.
constexpr uint32_t kD10AES3Slot2997 = 51712;
// Both slots equal what WriteAES3SoundElement reserves. At 25, 1920 samples give 4 + 32 * 1920 =
// 61444 value bytes, and with 40 more for two key-and-length heads this rounds up to 61952. At
// 29.97, 1601 and 1602 samples both round up to 51712.
constexpr uint32_t kD10AES3Slot25 = 61952;

}  // namespace

// A true answer from the assertion handler ends the process; otherwise the same text travels on as
// the exception. The default argument records the caller's position, not this function's.
void Encode::Stop(const char* text, std::source_location where) {
    if (__FtlAssertFailed(text, where.file_name(), int32_t(where.line()))) std::abort();
    throw EncodeFailure(text);
}

bool Encode::Refuse(const char* text, std::source_location where) {
    if (__FtlAssertFailed(text, where.file_name(), int32_t(where.line()))) std::abort();
    return false;
}

std::string Encode::FrameCountFailure(uint32_t written, uint32_t duration) {
    return "Footer Partition Failure: " + std::to_string(written) +
           " frames written, the header states a duration of " + std::to_string(duration);
}

// The pointer is kept and read again by AddSoundElement and EstimateFileSize, so the composition
// must outlive the encoder.
Encode::Encode(const NvMxfComposition* composition) : mp_comp(composition) {
    if (composition == nullptr) Stop("ftpComp != NULL");
    const NvMxfComposition& comp = *composition;

    m_editRate = comp.GetEditRate();
    const int32_t rounded = IntFromEditRate(m_editRate);
    m_contentPackageRate = ContentPackageRate(rounded);
    // Past this check the rounded rate is one of the table's and not zero, which EstimateFileSize
    // relies on when it divides by it.
    if (m_contentPackageRate == 0) Stop("NvGenericXDCAM_MXF::Encode invalid edit rate");
    m_roundedFrameRate = uint16_t(rounded);
    const double rate = EditRateFromExactEditRate(m_editRate);

    if (EqualExactEditRate(m_editRate, ER_25)) {
        m_bodyPartitionSizeMax = 240;
    } else if (EqualExactEditRate(m_editRate, ER_50)) {
        m_bodyPartitionSizeMax = 480;
    } else {
        // Adding just under 1 before the cut rounds fractional rates up and leaves whole ones
        // alone: 29.97 gives 30 and so 300 units, 24 stays 24 and gives 240.
        m_bodyPartitionSizeMax = 10 * uint32_t(rate + 0.99999);
    }
    // The NTSC family is counted over 1001 (30000/1001), the others whole.
    if (int32_t(rate) != int32_t(rate + 0.5)) {
        // For 29.97 the cut values 29 and 30 differ, and 29.97 * 1001 rounds to 30000. For 25 both
        // are 25, so the rate stays 25/1.
        m_mxfEditRateNumerator = uint32_t(std::lround(rate * 1001.0));
        m_mxfEditRateDenominator = 1001;
    } else {
        m_mxfEditRateNumerator = uint32_t(rounded);
        m_mxfEditRateDenominator = 1;
    }

    m_channelCount = comp.GetAudioChannelCount();
    // Per-channel identifiers occupy 16 consecutive slots. A 17th channel would run into the next
    // group: track slot 61 + 16 is already 77, the first sequence slot.
    if (m_channelCount > kMaxAudioChannels) Stop("audio channel count <= 16");
    m_quantizationBits = comp.GetAudioQuantization() == AUDIO_QUANTIZATION_24 ? 24 : 16;
    m_audioCompression = comp.GetAudioCompression();
    if (IsAES3Wrapping()) {
        uint32_t slot = 0;
        if (EqualExactEditRate(m_editRate, ER_29_97)) {
            slot = kD10AES3Slot2997;
        } else if (EqualExactEditRate(m_editRate, ER_25)) {
            slot = kD10AES3Slot25;
        } else {
            Stop("not supported/implemented");
        }
        // The element carries all eight channels whatever K is; without any
        // channel the whole slot is one share.
        m_soundSlotSize = m_channelCount > 0 ? slot / m_channelCount : slot;
    } else {
        // The slot is at least one byte larger than the samples, even when they end on the grid.
        // With 16 bits at 25 frames a second, 3840 bytes give 7 + 1 grid units, or 4096, which
        // leaves room for the key, the length and a fill item.
        const uint32_t bytesPerFrame = uint32_t(double(m_quantizationBits / 8) * 48000.0 / rate);
        m_soundSlotSize = (bytesPerFrame / kKAGSize + 1) * kKAGSize;
    }

    const timecode_t& start = comp.GetStartTimecode();
    m_startFrameCount = uint64_t(std::max<int32_t>(start.frames, 0));
    m_currentTimecode = start;
    m_currentTimecode.frames = int32_t(m_startFrameCount);
    m_currentTimecode.fps = uint32_t(rounded);
    // The flag is read only after the clamped frame count and the rounded rate are in place, so it
    // belongs to the timecode that advances with the pictures.
    m_dropFrame = TCGetFields(m_currentTimecode).dropFrame ? 1 : 0;

    m_storedWidth = comp.GetStoredWidth();
    m_storedHeight = comp.GetStoredHeight();
    m_sampledWidth = comp.GetSampledWidth();
    m_sampledHeight = comp.GetSampledHeight();
    m_sampledXOffset = comp.GetSampledXOffset();
    m_sampledYOffset = comp.GetSampledYOffset();
    m_displayWidth = comp.GetDisplayWidth();
    m_displayHeight = comp.GetDisplayHeight();
    m_displayXOffset = comp.GetDisplayXOffset();
    m_displayYOffset = comp.GetDisplayYOffset();
    m_videoLineMap[0] = comp.GetVideoLineMap(0);
    m_videoLineMap[1] = comp.GetVideoLineMap(1);
    m_pictureEssenceCoding = comp.GetPictureEssenceCoding();

    // Every slot is drawn, the per-channel ones for all 16 channels.
    for (uint32_t slot = kSlotPreface; slot < kInstanceSlotCount; ++slot) DrawInstanceUID(slot);
}

Encode::~Encode() = default;

// Identifiers are drawn at construction and ResetHeader leaves them alone, so sets that refer to
// each other by slot agree whatever order they are built in.
void Encode::DrawInstanceUID(uint32_t slot) {
    GUID guid;
    if (CoCreateGuid(&guid) != S_OK) throw EncodeFailure("Create Unique Identifier Failure");
    GuidToBytes(guid, m_instanceUIDs[slot].data());
}

uint32_t Encode::GetReserved() const { return m_reserved; }

bool Encode::GetVideoFrameSizes(uint32_t* slotSize, uint32_t* maxSize) const {
    if (slotSize) *slotSize = m_pictureSlotSize;
    if (maxSize) *maxSize = m_maxPictureSize;
    return true;
}

void Encode::AdvanceTimecode() { ++m_currentTimecode.frames; }

uint32_t Encode::RoundUpToKAG(uint32_t n) const { return (n + kKAGSize - 1) / kKAGSize * kKAGSize; }

bool Encode::WriteFill(uint8_t* bytes, uint32_t from, uint32_t to) {
    if (from > to) return Refuse("this should not happen");
    if (from == to) {
        dprintf1("%s", "\nSizes are equal!!!!");
        return true;
    }
    // A gap shorter than a key and its length cannot be expressed as a KLV item, so it is refused
    // before anything is written.
    if (to - from < kKLSize) return Refuse("fillerSize >= 0");
    ByteWriter w(bytes, to, from);
    w.Fill(to - from);
    return w.Ok();
}

// The size changes only once the fill is written. A buffer already longer than the target is
// refused by WriteFill.
bool Encode::PadBufferTo(Buffer* buffer, uint32_t size) {
    if (buffer == nullptr || buffer->GetCapacity() < size) return Refuse("this should not happen");
    if (!WriteFill(buffer->GetData(), buffer->GetSize(), size)) return false;
    return buffer->SetSize(size);
}

uint32_t Encode::FillToKAG(uint8_t* bytes, uint32_t length) {
    // The gap is 21 to 532 bytes, so it can hold a fill item. Length 491 goes to 512, while 492
    // goes to 1024 although exactly 20 bytes were left.
    const uint32_t target = (length + kKLSize) / kKAGSize * kKAGSize + kKAGSize;
    WriteFill(bytes, length, target);
    return target;
}

uint32_t Encode::PadBufferToKAG(Buffer* buffer) {
    if (buffer == nullptr) return 0;
    const uint32_t target = ((buffer->GetSize() + kKLSize) / kKAGSize + 1) * kKAGSize;
    // Checked here so that a short capacity answers 0 without the assertion that PadBufferTo would
    // report.
    if (buffer->GetCapacity() < target) return 0;
    return PadBufferTo(buffer, target) ? target : 0;
}

void Encode::ResetHeader() {
    m_header.fill(0);
    m_iHeaderIndex = 0;
    m_frameCount = 0;
    m_fileOffset = 0;
    m_bodyOffset = 0;
    m_previousPartition = 0;
    // The first sound element of the file thus begins a new channel-status block.
    m_aes3StatusBit = 0;
    m_partitionOffsets.clear();
}

// Each builder appends at the end of the work area, so the order of these calls is the order of
// the sets in the file.
void Encode::BuildHeaderSets() {
    BuildPartitionPackAndPrimer();
    BuildPreface();
    BuildIdentification();
    BuildContentStorage();
    BuildEssenceContainerData();
    BuildMaterialPackage();
    BuildSourcePackage();
    BuildMultipleDescriptor();
    BuildPictureDescriptor();
    BuildSoundDescriptor();
}

uint32_t Encode::FillHeaderToKAG(const char* failure) {
    // FillToKAG knows no limit, so its target is worked out here first. An index of 32747 still
    // ends at 32768, the whole work area; 32748 would need 33280 and raises the failure.
    const uint32_t target = (m_iHeaderIndex + kKLSize) / kKAGSize * kKAGSize + kKAGSize;
    if (target > m_header.size()) throw EncodeFailure(failure);
    m_iHeaderIndex = FillToKAG(m_header.data(), m_iHeaderIndex);
    return m_iHeaderIndex;
}

bool Encode::CopyHeaderToBuffer(Buffer* buffer) const {
    if (buffer == nullptr || !buffer->Reserve(m_iHeaderIndex)) return false;
    std::memcpy(buffer->GetData(), m_header.data(), m_iHeaderIndex);
    return buffer->SetSize(m_iHeaderIndex);
}

bool Encode::AddSystemItem(Buffer* buffer, uint16_t continuityCount) {
    if (!WriteSystemItem(buffer, continuityCount)) return false;
    m_bodyOffset += buffer->GetSize();
    return true;
}

bool Encode::AddVideoFrame(const uint8_t* data, uint32_t length, Buffer* buffer) {
    if (!BuildVideoFrame(data, length, buffer)) return false;
    m_bodyOffset += buffer->GetSize();
    // The system item takes its timecode from the same counter, so it must be written before its
    // frame's picture; afterwards it would carry the next frame's label.
    AdvanceTimecode();
    return true;
}

bool Encode::AddAES3SoundElement(const Buffer* const* channels, uint32_t channelCount,
                                 uint32_t sampleCount, Buffer* buffer, uint8_t fiveSequenceCount) {
    if (!WriteAES3SoundElement(channels, channelCount, sampleCount, buffer, fiveSequenceCount)) {
        return false;
    }
    m_bodyOffset += buffer->GetSize();
    return true;
}

bool Encode::AddSoundElement(const uint8_t* data, uint32_t length, Buffer* buffer,
                             uint8_t elementCount, uint8_t elementNumber) {
    if (!WriteSoundElement(data, length, buffer, elementCount, elementNumber)) return false;
    m_bodyOffset += buffer->GetSize();
    // HD files have no fixed package size: the encoder follows the file.
    if (mp_comp->GetVideoFormat() == ksVideoFormat_LongGOP) m_fileOffset += buffer->GetSize();
    return true;
}

bool Encode::EstimateFileSize(bool isHD, uint32_t freeKB) const {
    const uint64_t frames = mp_comp->GetDuration();
    // An AES3 element fills its whole slot whatever the channel count.
    const uint64_t shares =
        IsAES3Wrapping() ? std::max<uint32_t>(m_channelCount, 1) : m_channelCount;
    const uint64_t audio = frames * m_soundSlotSize * shares;
    uint64_t video = 0;
    if (isHD) {
        const uint64_t gop = std::max<uint32_t>(mp_comp->GetGOPLength(), 1);
        const uint64_t partition = std::max<uint32_t>(m_bodyPartitionSizeMax, 1);
        // Only whole seconds count towards the picture data: 1010 frames at 25 are taken as 40
        // seconds. The lower bounds of 1 above keep a zero GOP length or partition size from
        // dividing by zero.
        video = frames / m_roundedFrameRate * (mp_comp->GetBitRate() / 8) + frames / gop * 528 +
                frames / partition * 528;
    } else {
        video = frames * m_pictureSlotSize;
    }
    const int64_t totalKB = int64_t((audio + kHeaderWorkAreaSize + video) / 1024);
    // The difference is signed, so a file larger than the free space gives a negative number and
    // false instead of wrapping round.
    return int64_t(freeKB) - totalKB >= 5000;
}

}  // namespace NvGenericXDCAM_MXF
