/*
 * Setters store what they are given, cutting only an overlong tape name, and check neither ranges
 * nor whether the fields agree, so that duty lies with the caller. Encoders keep a pointer to the
 * record and read it again while they work: the constant-package encoder takes the duration once
 * for the header and again for the footer, and the video format for each picture. The record must
 * therefore outlive its encoder, and the values that fix the file's layout must not change between
 * construction and footer.
 */
#pragma once

// The parameter record of one XDCAM MXF file: what the export pipeline knows
// of the sequence and the format, read by the encoder for its whole life.

#include <cstdint>
#include <cstring>

#include "engine/ExactEditRate.h"
#include "engine/Timecode.h"

#include "ImportExport/XdcamExport/NvMxfLabels.h"
#include "ImportExport/XdcamExport/NvMxfVideoFormat.h"

namespace NvGenericXDCAM_MXF {

// How the sound of a frame is wrapped.
enum AudioCompression : uint32_t {
    AUDIO_COMPRESSION_NONE = 0,
    AUDIO_COMPRESSION_AES3 = 1,  // one 8-channel AES3 element per frame (D-10)
    AUDIO_COMPRESSION_WAVE = 2,  // one sound element per channel (DV, HD)
};

// These are codes, not bit depths: 24-bit sound is 2.
enum AudioQuantization : uint32_t {
    AUDIO_QUANTIZATION_16 = 1,
    AUDIO_QUANTIZATION_24 = 2,
    AUDIO_QUANTIZATION_NONE = 3,
};

// A calendar time (UTC) with hundredths of a second.
struct NvMxfTimeStamp {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t hundredths = 0;
};

}  // namespace NvGenericXDCAM_MXF

class NvMxfComposition {
public:
    using VideoFormat = NvGenericXDCAM_MXF::VideoFormat;
    using UL = NvGenericXDCAM_MXF::UL;
    using TimeStamp = NvGenericXDCAM_MXF::NvMxfTimeStamp;

    static constexpr uint32_t kTapeNameLength = 63;

    // The tape identifier, at most 63 characters (not written to the file).
    const char* GetTapeName() const { return m_tapeName; }
    void SetTapeName(const char* name) {
        // Clearing the whole array removes the tail of a longer earlier name and supplies the
        // terminator, which memcpy does not add. A 70-character name keeps its first 63 bytes, and
        // a null name leaves the field empty.
        std::memset(m_tapeName, 0, sizeof m_tapeName);
        if (name) std::memcpy(m_tapeName, name, strnlen(name, kTapeNameLength));
    }

    // Frames the file will hold.
    uint32_t GetDuration() const { return m_duration; }
    // The constant-package header places the footer from this number, and writing the footer
    // throws if another number of frames was added. With 250 frames of 261120 bytes the footer
    // stands 65280000 bytes after the header.
    void SetDuration(uint32_t frames) { m_duration = frames; }

    // Sound channels, 0 to 16.
    uint32_t GetAudioChannelCount() const { return m_audioChannelCount; }
    // The limit is not enforced here; a count above 16 is stored as it is.
    void SetAudioChannelCount(uint32_t count) { m_audioChannelCount = count; }

    const TimeStamp& GetCreationTime() const { return m_creationTime; }
    void SetCreationTime(const TimeStamp& t) { m_creationTime = t; }
    const TimeStamp& GetModificationTime() const { return m_modificationTime; }
    void SetModificationTime(const TimeStamp& t) { m_modificationTime = t; }

    // The first frame's timecode.
    const timecode_t& GetStartTimecode() const { return m_startTimecode; }
    void SetStartTimecode(const timecode_t& tc) { m_startTimecode = tc; }

    VideoFormat GetVideoFormat() const { return m_videoFormat; }
    void SetVideoFormat(VideoFormat format) { m_videoFormat = format; }

    uint32_t GetAudioQuantization() const { return m_audioQuantization; }
    void SetAudioQuantization(uint32_t q) { m_audioQuantization = q; }

    uint32_t GetStoredWidth() const { return m_storedWidth; }
    uint32_t GetStoredHeight() const { return m_storedHeight; }
    // The stored size can exceed the visible one: MPEG-2 codes rows of 16 lines, so a 1080-line
    // picture takes 68 rows, 1088 lines.
    void SetStoredSize(uint32_t width, uint32_t height) {
        m_storedWidth = width;
        m_storedHeight = height;
    }
    uint32_t GetSampledWidth() const { return m_sampledWidth; }
    uint32_t GetSampledHeight() const { return m_sampledHeight; }
    void SetSampledSize(uint32_t width, uint32_t height) {
        m_sampledWidth = width;
        m_sampledHeight = height;
    }
    uint32_t GetSampledXOffset() const { return m_sampledXOffset; }
    uint32_t GetSampledYOffset() const { return m_sampledYOffset; }
    void SetSampledOffset(uint32_t x, uint32_t y) {
        m_sampledXOffset = x;
        m_sampledYOffset = y;
    }
    uint32_t GetDisplayWidth() const { return m_displayWidth; }
    uint32_t GetDisplayHeight() const { return m_displayHeight; }
    uint32_t GetDisplayXOffset() const { return m_displayXOffset; }
    uint32_t GetDisplayYOffset() const { return m_displayYOffset; }
    void SetDisplay(uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
        m_displayWidth = width;
        m_displayHeight = height;
        m_displayXOffset = x;
        m_displayYOffset = y;
    }
    // First line of field 1 (index 0) and field 2 (index 1).
    uint32_t GetVideoLineMap(int field) const { return m_videoLineMap[field & 1]; }
    void SetVideoLineMap(uint32_t first, uint32_t second) {
        m_videoLineMap[0] = first;
        m_videoLineMap[1] = second;
    }

    uint32_t GetAudioCompression() const { return m_audioCompression; }
    void SetAudioCompression(uint32_t wrapping) { m_audioCompression = wrapping; }

    // HD: video bits per second, the MPEG-2 profile-and-level byte, GOP length.
    uint32_t GetBitRate() const { return m_bitRate; }
    void SetBitRate(uint32_t bitsPerSecond) { m_bitRate = bitsPerSecond; }
    uint32_t GetProfileAndLevel() const { return m_profileAndLevel; }
    void SetProfileAndLevel(uint32_t value) { m_profileAndLevel = value; }
    uint32_t GetGOPLength() const { return m_gopLength; }
    void SetGOPLength(uint32_t n) { m_gopLength = n; }

    // 4:3 or 16:9.
    uint32_t GetAspectRatioNumerator() const { return m_aspectRatio[0]; }
    uint32_t GetAspectRatioDenominator() const { return m_aspectRatio[1]; }
    // The pair is kept as given, neither reduced nor divided. Both halves are 0 until set, so a
    // division by the denominator needs this call first.
    void SetAspectRatio(uint32_t numerator, uint32_t denominator) {
        m_aspectRatio[0] = numerator;
        m_aspectRatio[1] = denominator;
    }

    ExactEditRate_t GetEditRate() const { return m_editRate; }
    // The D-10 and DV encoders accept 29.97 and 25 only, and take their slot sizes from the rate
    // when constructed.
    void SetEditRate(ExactEditRate_t rate) { m_editRate = rate; }

    // The compression label (D-10 and HD).
    const UL& GetPictureEssenceCoding() const { return m_pictureEssenceCoding; }
    // The DV encoder sets its own label by line count, whatever is stored here.
    void SetPictureEssenceCoding(const UL& label) { m_pictureEssenceCoding = label; }

    bool IsProgressive() const { return m_progressive != 0; }
    void SetProgressive(bool progressive) { m_progressive = progressive ? 1 : 0; }

private:
    char m_tapeName[kTapeNameLength + 1] = {};
    uint32_t m_duration = 0;
    uint32_t m_audioChannelCount = 0;
    TimeStamp m_creationTime{};
    TimeStamp m_modificationTime{};
    timecode_t m_startTimecode{};
    VideoFormat m_videoFormat = NvGenericXDCAM_MXF::ksVideoFormat_None;
    // 0 is not an AudioQuantization code, so an unset record starts at the code for none.
    uint32_t m_audioQuantization = NvGenericXDCAM_MXF::AUDIO_QUANTIZATION_NONE;
    uint32_t m_storedWidth = 0;
    uint32_t m_storedHeight = 0;
    uint32_t m_sampledWidth = 0;
    uint32_t m_sampledHeight = 0;
    uint32_t m_sampledXOffset = 0;
    uint32_t m_sampledYOffset = 0;
    uint32_t m_displayWidth = 0;
    uint32_t m_displayHeight = 0;
    uint32_t m_displayXOffset = 0;
    uint32_t m_displayYOffset = 0;
    // GetVideoLineMap keeps only the lowest bit of its index, so 2 reads entry 0 and 3 reads entry
    // 1, and no index reaches past the array.
    uint32_t m_videoLineMap[2] = {};
    uint32_t m_audioCompression = NvGenericXDCAM_MXF::AUDIO_COMPRESSION_NONE;
    uint32_t m_bitRate = 0;
    uint32_t m_profileAndLevel = 0;
    uint32_t m_aspectRatio[2] = {};
    uint32_t m_gopLength = 0;
    ExactEditRate_t m_editRate{};
    UL m_pictureEssenceCoding{};
    // Holds 0 or 1 only; a new record counts as not progressive.
    uint8_t m_progressive = 0;
};
