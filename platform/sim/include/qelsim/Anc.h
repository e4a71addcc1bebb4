#pragma once

// ANC data of the stand-in's data media: SMPTE 436M ANC frame elements (the
// KL-wrapped form: 16-byte key, 0x83 and a 3-byte length, packet count,
// packets), and the tag packet with which data media mark every frame so a
// test can tell which frame's ANC arrived.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ancsdk/ADPPacket.h"
#include "nux/NUXUID.h"

namespace qelsim {

struct ANCPacket {
    uint16_t line = 9;
    uint8_t wrappingType = 1;
    uint8_t sampleCoding = 4;      // 8-bit luma samples
    std::vector<uint8_t> payload;  // array of 1-byte elements; sample count = its size
};

std::vector<uint8_t> MakeANCElement(const std::vector<ANCPacket>& packets);

// The element that data media carry by default: one packet whose payload is
// the source id and the frame number (big-endian 32-bit each).
std::vector<uint8_t> MakeANCTagElement(uint32_t sourceId, int32_t frame);

struct ANCTag {
    uint32_t sourceId = 0;
    int32_t frame = 0;
};
// The tag of an element made by MakeANCTagElement (KL-wrapped or the value
// alone); nullopt for any other element.
std::optional<ANCTag> ReadANCTag(const uint8_t* element, size_t size);

// --- the caption plug-ins ---------------------------------------------------------
// The stand-in's caption processor (the host's "DefaultCaptionDecoder",
// AncSDK::CLSID_DefaultCaptionDecoder) writes, and its caption producer
// (kCaptionProducerClassId, extension "qcc") reads, a QEL caption file: UTF-8
// text, one record a line, fields separated by single spaces:
//
//   QCC 1                                  the format and its version
//   rate <code>                            the caption frame-rate code (0-8)
//   start <timecode> | start -             the first frame's timecode, or none
//   dropframe <0|1>
//   raster <width> <height>
//   frame <timecode> <packets>             per frame, in order, its timecode
//   packet <line> <wrapping> <coding> <samples> <count> <size> <hex>
//                                          per packet of the frame: the six
//                                          header fields in decimal and the
//                                          payload bytes in hex (the sample
//                                          count x size handed over, at most 259)
//   end <frames>                           the number of frame records
//
// Timecodes are "HH:MM:SS:FF" (";" before the frames when drop-frame), frame
// n being the start's frame + n at the rate's integer count (24, 25, 30, 50
// or 60; 30 for code 0). A frame whose EndFrame said false is written
// without packets. The processor writes the file at EndProcessing(true) (to
// a temporary name, then renamed) and leaves nothing after EndProcessing(false).
// The producer reads the whole file at Open and refuses (NUX_E_FAIL) one that
// is malformed, truncated (no end record, or a count that differs) or larger
// than 64 MiB; its Init answers 0x8000000C when the starting timecode's frames
// do not fit the rate asked for.
//
// Their calls are counted against the fault plan and logged as component
// "ancsdk", calls "processor.Init", ..., "producer.GetPacket" (the
// operation's name after the plug-in's), with their arguments as text.

struct CaptionFilePacket {
    ADPPacketHeader header{};
    std::vector<uint8_t> bytes;
};
struct CaptionFileFrame {
    std::string timecode;
    std::vector<CaptionFilePacket> packets;
};
struct CaptionFile {
    int32_t rateCode = 5;
    std::string start;  // empty: none
    bool dropFrame = false;
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<CaptionFileFrame> frames;
};
std::string WriteCaptionFileText(const CaptionFile& file);
// nullopt for a malformed or truncated text; *error says why.
std::optional<CaptionFile> ParseCaptionFileText(std::string_view text,
                                                std::string* error = nullptr);
// The integer count of a caption frame-rate code.
uint32_t CaptionRateFps(int32_t rateCode);

// The class id of the stand-in's caption producer.
extern const _nuxUID kCaptionProducerClassId;

// A further definition in the caption producers' category, after the
// stand-in's own (until the reset). Attributes left empty are missing; the
// reported sizes lie when given.
struct AncProducerDefinition {
    std::optional<_nuxUID> classId;
    std::optional<uint32_t> classIdReportedSize;
    std::optional<std::string> extensions;
    std::optional<uint32_t> extensionsReportedSize;  // default: the text's bytes + 1
};
void AddAncProducerDefinition(const AncProducerDefinition& definition);

// The producer's answers changed, counted over all producers since the reset:
// the packet count of the nth BeginFrame, the header of the nth GetPacket.
void ScriptProducerPacketCount(uint32_t nth, uint16_t count);
void ScriptProducerPacketHeader(uint32_t nth, const ADPPacketHeader& header);
// Starting timecode text that every Open writes instead of the file's (the
// whole buffer is offered: a text of 300 characters is cut only by it).
void ScriptProducerOpenTimecode(std::string text);

// Caption plug-in objects alive now.
int32_t AncPluginObjects();

}  // namespace qelsim
