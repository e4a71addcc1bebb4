#pragma once

// The engine's AVI writer: an AVI file (RIFF 'AVI ') with one video and one
// audio stream at most, the bitmaps the video frames are built in, the video
// compressors, the process-wide field state of the AVI export, and the audio
// format converter.
//
// Order of calls: AVI_OpenFile; AVI_OpenExportStream per stream (streams are
// numbered in the order they are opened); AVI_WriteVideoStream and
// AVI_WriteAudioStream in any interleaving; AVI_CloseStream per stream;
// AVI_CloseFile, which writes the headers and the index and patches the sizes:
// only a closed file is a playable AVI file. Every failure of the file system
// raises its XError ("FILE_WRITE_FAILED", ...). A chunk that would take the
// RIFF beyond its 32-bit limit (2 GiB) is refused with "AVI_FILE_TOO_LARGE"
// and leaves the file as it was.
//
// Codes: the codec is a FOURCC with the first character in the least
// significant byte (FourCCLE("DIB ") is 0x20424944).

#include <cstdint>
#include <set>
#include <string>

#include "core/FourCC.h"

struct AVIFileRec;
struct AVIStreamRec;
struct AVIDIB;
struct AVICompressor;
struct ACMConverter;

// The format of a video stream, a BITMAPINFOHEADER: rows bottom-up when
// biHeight is positive; biCompression 0 is uncompressed RGB (BI_RGB).
struct AVIBitmapInfo {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 32;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// The format of an audio stream (WAVEFORMATEX); format tag 1 is PCM.
struct tWAVEFORMATEX {
    uint16_t wFormatTag = 1;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

// What the codec of a source-compressed stream is told of the source: the
// marker "ZQ", the low byte of the source compression id, 0, the project's
// video format.
struct AVI_Codec_StateType {
    char marker[2] = {'Z', 'Q'};
    uint8_t compressionId = 0;
    uint8_t reserved = 0;
    int32_t videoFormat = 0;
};

// --- files and streams ---------------------------------------------------------
// mode 11: a new file (an existing one is replaced). Null when it cannot be made.
AVIFileRec* AVI_OpenFile(const char16_t* hostPath, int32_t mode);
// Writes the headers and the index, patches the sizes and closes; null is
// allowed. Raises the file system's error (the file is closed all the same).
void AVI_CloseFile(AVIFileRec* file);

// A video stream of frames in `format` (an AVIBitmapInfo of AVI_GetOutputFormat)
// at rate / scale frames per second; `codec` is the stream's handler and
// `quality` its quality value. Null when the file cannot take the stream.
AVIStreamRec* AVI_OpenExportStream(AVIFileRec* file, const AVIBitmapInfo* format, uint32_t codec,
                                   int32_t quality, uint32_t rate, uint32_t scale);
// An audio stream of PCM in `format`, `rate` samples of `sampleSize` bytes
// per channel each `scale` units. Null when the file cannot take the stream.
AVIStreamRec* AVI_OpenExportStream(AVIFileRec* file, const tWAVEFORMATEX& format, int32_t rate,
                                   int32_t scale, int32_t sampleSize);
// Ends the stream's writing (its counts go to the headers at AVI_CloseFile);
// null is allowed.
void AVI_CloseStream(AVIStreamRec* stream);

// Writes `frames` (1) video frame of `size` bytes as one chunk ('00db' for
// uncompressed bitmaps, '00dc' for compressed frames; every one a key frame)
// and advances *frameIndex by it. *bytesWritten: the bytes the chunk adds to
// the file. Answers 0.
int32_t AVI_WriteVideoStream(AVIStreamRec* stream, int32_t* frameIndex, int32_t frames,
                             const void* data, uint32_t size, uint32_t* bytesWritten);
// Converts `count` sample frames (every channel of one instant) from the
// converter's source format and writes them as one chunk ('01wb'); answers
// the sample frames written. *bytesWritten as above.
int32_t AVI_WriteAudioStream(AVIStreamRec* stream, ACMConverter* converter, const void* data,
                             int32_t position, int32_t count, int32_t bytesPerSample,
                             uint32_t* bytesWritten);

// --- bitmaps -------------------------------------------------------------------
// A bitmap of height rows of width pixels of `bits` (32) bits; null when memory is short.
AVIDIB* AVI_CreateDIB(int32_t height, int32_t width, int32_t bits);
void AVI_DisposeDIB(AVIDIB* dib);
// Its pixels, rows bottom-up as AVI keeps them, 4 x width bytes a row.
uint8_t* AVI_LockDIB(AVIDIB* dib);
void AVI_UnlockDIB(AVIDIB* dib);

// --- compressors ---------------------------------------------------------------
// The stream format for a codec (an NvNewPtr block of an AVIBitmapInfo, freed
// with NvDisposePtr): `bits` per pixel, height x width; the codec of the state
// record when sourceCompression is 1. Null for a codec the engine does not know.
AVIBitmapInfo* AVI_GetOutputFormat(uint32_t codec, int32_t height, int32_t width, int32_t bits,
                                   const AVI_Codec_StateType* state, int32_t sourceCompression);
// A compressor of the codec; null when there is none ('DIB ' and unknown
// codecs) or it cannot be opened. The values, the state and the stop-if set
// are the codec's.
AVICompressor* AVI_OpenCompressor(uint32_t codec, int32_t value1, int32_t value2, int32_t value3,
                                  const AVIBitmapInfo* outputFormat, const void* state,
                                  int32_t stateSize, std::set<std::string>* stopIfs);
void AVI_CloseCompressor(AVICompressor* compressor);
// Starts compressing frames of the bitmap's size; false when the compressor
// cannot start (then nothing is compressed).
bool AVI_CompressFrameStart(AVICompressor* compressor, AVIDIB* dib);
// Compresses the bitmap: *out is the compressor's buffer, valid until the
// next call; answers its bytes. Raises "AVI_COMPRESS_FAILED".
int32_t AVI_CompressFrame(AVIDIB* dib, AVICompressor* compressor, const uint8_t** out);
// Ends what AVI_CompressFrameStart began; null is allowed.
void AVI_CompressFrameEnd(AVICompressor* compressor, AVIDIB* dib);

// --- field state of the AVI export (process-wide, not locked) -----------------
void AVI_SetFieldAlignment(int32_t alignment);
int32_t AVI_GetFieldAlignment();
void AVI_SetFrameIsFieldOneTopped(uint8_t topped);
uint8_t AVI_GetFrameIsFieldOneTopped();

// --- audio converter -----------------------------------------------------------
// A converter from PCM of `source` to PCM of `dest` (any of 1 to 4 bytes a
// sample, the same channels and rate); null for anything else.
ACMConverter* acmInit(const tWAVEFORMATEX& source, const tWAVEFORMATEX& dest);
void acmClose(ACMConverter* converter);
