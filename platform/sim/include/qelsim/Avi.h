#pragma once

// Control of the engine's AVI writer stand-in (avi/AVIFile.h).
//
// Its calls are counted against the fault plan (qelsim/Kit.h) and logged
// under the component "avi": "OpenFile" (planned fault: no file),
// "OpenExportStream" (no stream), "WriteVideoStream" and "WriteAudioStream"
// (planned fault: the write raises "AVI_WRITE_FAILED", nothing written),
// "OpenCompressor" (no compressor), "CompressFrameStart" (the start fails),
// "acmInit" (no converter), and "CloseStream", "CloseFile",
// "CompressFrameEnd", "CloseCompressor", "acmClose", logged only.
//
// Codecs: FourCCLE("DIB ") uncompressed (no compressor); "MJPG" Motion JPEG
// through libavcodec (full-range 4:2:2 JPEG, quality from the compressor's
// third value: 0 to 10000, 0 the default 7500); kAviFailingCodec, a
// compressor that opens but never starts: its stream format is that of an
// uncompressed bitmap, so frames written without it make a valid file. Any
// other codec has neither format nor compressor.
//
// The files are RIFF AVI of their own making: 'hdrl' (avih, one 'strl' with
// strh and strf per stream), 'movi' with the chunks in the order written, and
// 'idx1' with every chunk flagged as a key frame. The headers and the sizes
// are written at AVI_CloseFile into a reserved space of kAviHeaderSpace bytes
// before 'movi'.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>

#include "avi/AVIFile.h"

namespace qelsim {

constexpr uint32_t kAviFailingCodec = FourCCLE("FAIL");
constexpr uint32_t kAviHeaderSpace = 4096;

// The RIFF size a file may reach before chunks are refused with
// "AVI_FILE_TOO_LARGE" (reset: 2^31 - 1 bytes, the whole file).
void SetAviRiffLimit(uint64_t bytes);

// The field state the last AVI_Set... calls left (also the module's reads).
int32_t AviFieldAlignment();
uint8_t AviFrameIsFieldOneTopped();

}  // namespace qelsim
