// The engine's AVI writer: RIFF AVI files, their streams and the field state.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "avi/AVIFile.h"
#include "core/FileLocator.h"
#include "core/Files.h"
#include "core/XError.h"
#include "qelsim/Avi.h"
#include "qelsim/Sim.h"

#include "AviInternal.h"
#include "sim/Kit.h"
#include "sim/Utf.h"

namespace {

using avisim::Put16;
using avisim::Put32;
using avisim::PutTag;

constexpr uint64_t kDefaultRiffLimit = 0x7FFFFFFF;
// Compared with the value of the RIFF size field, which is the file size less 8.
uint64_t g_riffLimit = kDefaultRiffLimit;
int32_t g_fieldAlignment = 0;
uint8_t g_fieldOneTopped = 1;

// Puts the three settings back to their initial values. A setting added above needs a line here
// too, or its value survives the reset.
const qelsim::ResetRegistrar g_reset([] {
    g_riffLimit = kDefaultRiffLimit;
    g_fieldAlignment = 0;
    g_fieldOneTopped = 1;
});

// Never deleted, so records destroyed during static teardown can still count down.
qelsim::detail::LiveCounter& FilesAlive() {
    static auto* count = new qelsim::detail::LiveCounter("AVI files");
    return *count;
}
qelsim::detail::LiveCounter& StreamsAlive() {
    static auto* count = new qelsim::detail::LiveCounter("AVI streams");
    return *count;
}

constexpr uint32_t kMoviListStart = qelsim::kAviHeaderSpace;  // offset of "LIST....movi"
constexpr uint32_t kKeyFrame = 0x10;                          // AVIIF_KEYFRAME

// One idx1 record without its flags, which Finish writes as kKeyFrame for each chunk.
struct IndexEntry {
    uint32_t tag;
    // The code itself takes four bytes, so the file's first chunk has offset 4.
    uint32_t offset;  // from the "movi" code
    uint32_t size;
};

}  // namespace

// Gathers what PutStreamList will need when the file is closed. The file record owns it, so a
// stream pointer dies with AVI_CloseFile, not with AVI_CloseStream.
struct AVIStreamRec {
    AVIFileRec* file = nullptr;
    int32_t number = 0;
    bool video = false;
    bool closed = false;
    AVIBitmapInfo bitmap;
    tWAVEFORMATEX wave;
    uint32_t handler = 0;
    int32_t quality = -1;
    // rate divided by scale is the number of units a second: frames for video, sample frames for
    // audio.
    uint32_t rate = 0;
    uint32_t scale = 0;
    uint32_t sampleSize = 0;
    uint32_t length = 0;  // frames, or sample frames
    uint32_t largestChunk = 0;
    // Scratch space for AVI_WriteAudioStream, kept between writes so that its memory is reused.
    std::vector<uint8_t> converted;
    qelsim::detail::LiveCounter& alive = StreamsAlive();
    AVIStreamRec() { alive.Up(); }
    ~AVIStreamRec() { alive.Down(); }
};

// An open file. Chunks are appended at end while index grows in memory; Finish then writes the
// index and goes back to fill in the headers.
struct AVIFileRec {
    std::unique_ptr<AFileLocator> locator;
    UniqueFileRec file;
    // Starts just behind the twelve bytes of "LIST", size and "movi", which Finish writes last but
    // one.
    uint64_t end = kMoviListStart + 12;  // the next chunk's offset
    std::vector<IndexEntry> index;
    // Held by pointer so that the addresses given to callers stay put when the vector grows.
    std::vector<std::unique_ptr<AVIStreamRec>> streams;
    AVIFileRec() { FilesAlive().Up(); }
    ~AVIFileRec() { FilesAlive().Down(); }
};

namespace {

void Log(const char* call, std::vector<std::string> arguments, std::string answer = {}) {
    qelsim::detail::LogCall({"avi", call, std::move(arguments), std::move(answer), 0});
}

// The open calls test this before their arguments, the two write calls only after theirs have
// passed.
bool Planned(const char* call) { return qelsim::detail::CountCall("avi", call).has_value(); }

// Two decimal digits and a type: "00db" for uncompressed video in stream 0, "00dc" for compressed,
// "01wb" for audio in stream 1. The first character goes in the lowest byte, so PutTag writes them
// in reading order.
uint32_t ChunkTag(const AVIStreamRec& stream) {
    char tag[5] = {char('0' + stream.number / 10), char('0' + stream.number % 10), 'w', 'b', 0};
    if (stream.video) {
        tag[2] = 'd';
        tag[3] = stream.bitmap.biCompression == 0 ? 'b' : 'c';
    }
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 |
           uint32_t(uint8_t(tag[2])) << 16 | uint32_t(uint8_t(tag[3])) << 24;
}

// Appends one chunk to 'movi': refused whole when the file would pass the limit.
uint32_t WriteChunk(AVIStreamRec& stream, const void* data, uint32_t size) {
    AVIFileRec& f = *stream.file;
    const uint64_t padded = uint64_t(size) + (size & 1);
    const uint64_t chunkBytes = 8 + padded;
    // Counts the index as well, with its 8-byte header and 16 bytes for each chunk including this
    // one, so that Finish always has room within the limit. A first chunk of 5 bytes ends at
    // kMoviListStart + 26 and makes a file of kMoviListStart + 50.
    const uint64_t finalSize = f.end + chunkBytes + 8 + 16 * (f.index.size() + 1);
    if (finalSize - 8 > g_riffLimit) {
        +XError("AVI_FILE_TOO_LARGE")
             .AddParam("uint64 riffBytes", finalSize - 8)
             .AddParam("uint64 limit", g_riffLimit);
    }
    std::vector<uint8_t> head;
    PutTag(head, ChunkTag(stream));
    // The size excludes the pad byte, here and in the index; readers round up to an even offset
    // themselves.
    Put32(head, size);
    NVWriteFile(f.file.get(), head.data(), int32_t(head.size()), int64_t(f.end), kFilePosStart);
    if (size > 0) {
        NVWriteFile(f.file.get(), data, int32_t(size), int64_t(f.end + 8), kFilePosStart);
    }
    if (padded != size) {
        const uint8_t zero = 0;
        NVWriteFile(f.file.get(), &zero, 1, int64_t(f.end + 8 + size), kFilePosStart);
    }
    // The bookkeeping follows the writes. If one of them throws, end and index still describe the
    // last whole chunk, and the next chunk overwrites the partial one.
    f.index.push_back({ChunkTag(stream), uint32_t(f.end - (kMoviListStart + 8)), size});
    f.end += chunkBytes;
    stream.largestChunk = std::max(stream.largestChunk, size);
    // Includes the chunk header and the pad: 5 bytes of data return 14.
    return uint32_t(chunkBytes);
}

// Builds strh and strf in buffers of their own first, because each size has to be written ahead of
// its data. Fields go out one by one, so the layout doesn't depend on struct padding or byte
// order.
void PutStreamList(std::vector<uint8_t>& out, const AVIStreamRec& s) {
    std::vector<uint8_t> strh;
    PutTag(strh, FourCCLE(s.video ? "vids" : "auds"));
    Put32(strh, s.video ? s.handler : 0);
    Put32(strh, 0);  // flags
    Put16(strh, 0);  // priority
    Put16(strh, 0);  // language
    Put32(strh, 0);  // initial frames
    Put32(strh, s.scale);
    Put32(strh, s.rate);
    Put32(strh, 0);  // start
    Put32(strh, s.length);
    Put32(strh, s.largestChunk);
    // Audio streams keep -1, which is written as 0xFFFFFFFF, AVI's mark for default quality.
    Put32(strh, uint32_t(s.quality));
    Put32(strh, s.sampleSize);
    Put16(strh, 0);
    Put16(strh, 0);
    Put16(strh, uint16_t(s.video ? s.bitmap.biWidth : 0));
    Put16(strh, uint16_t(s.video ? s.bitmap.biHeight : 0));

    std::vector<uint8_t> strf;
    if (s.video) {
        const AVIBitmapInfo& b = s.bitmap;
        // The size of the bitmap header itself, these eleven fields.
        Put32(strf, 40);
        Put32(strf, uint32_t(b.biWidth));
        Put32(strf, uint32_t(b.biHeight));
        Put16(strf, b.biPlanes);
        Put16(strf, b.biBitCount);
        Put32(strf, b.biCompression);
        Put32(strf, b.biSizeImage);
        Put32(strf, uint32_t(b.biXPelsPerMeter));
        Put32(strf, uint32_t(b.biYPelsPerMeter));
        Put32(strf, b.biClrUsed);
        Put32(strf, b.biClrImportant);
    } else {
        const tWAVEFORMATEX& w = s.wave;
        Put16(strf, w.wFormatTag);
        Put16(strf, w.nChannels);
        Put32(strf, w.nSamplesPerSec);
        Put32(strf, w.nAvgBytesPerSec);
        Put16(strf, w.nBlockAlign);
        Put16(strf, w.wBitsPerSample);
        // No extra format bytes follow; with this field the audio strf is 18 bytes long.
        Put16(strf, 0);
    }
    PutTag(out, FourCCLE("LIST"));
    // Covers all that follows the size field: for video 4 + 8 + 56 + 8 + 40 = 116.
    Put32(out, uint32_t(4 + 8 + strh.size() + 8 + strf.size()));
    PutTag(out, FourCCLE("strl"));
    PutTag(out, FourCCLE("strh"));
    Put32(out, uint32_t(strh.size()));
    out.insert(out.end(), strh.begin(), strh.end());
    PutTag(out, FourCCLE("strf"));
    Put32(out, uint32_t(strf.size()));
    out.insert(out.end(), strf.begin(), strf.end());
}

// RIFF header, hdrl and the JUNK that fills the reserved space up to 'movi'.
std::vector<uint8_t> Headers(const AVIFileRec& f, uint32_t riffSize) {
    const AVIStreamRec* video = nullptr;
    uint32_t largest = 0;
    for (const auto& s : f.streams) {
        // The first video stream supplies the main header's frame time, length and dimensions;
        // without one they are all 0.
        if (s->video && !video) video = s.get();
        largest = std::max(largest, s->largestChunk);
    }
    std::vector<uint8_t> avih;
    // The product is taken in 64 bits since scale times a million can pass 32. 30000 over 1001
    // gives 33366 microseconds, rounded down.
    const uint32_t microseconds =
        video && video->rate ? uint32_t(uint64_t(video->scale) * 1000000 / video->rate) : 0;
    Put32(avih, microseconds);
    Put32(avih, 0);     // max bytes per second
    Put32(avih, 0);     // padding granularity
    Put32(avih, 0x10);  // AVIF_HASINDEX
    Put32(avih, video ? video->length : 0);
    Put32(avih, 0);  // initial frames
    Put32(avih, uint32_t(f.streams.size()));
    // Room for the largest chunk of any stream along with its 8-byte header.
    Put32(avih, largest + 8);
    Put32(avih, video ? uint32_t(video->bitmap.biWidth) : 0);
    // A bitmap height may be negative to mark top-down rows; the main header takes the plain size.
    Put32(avih, video ? uint32_t(std::abs(video->bitmap.biHeight)) : 0);
    for (int i = 0; i < 4; ++i) Put32(avih, 0);

    std::vector<uint8_t> lists;
    for (const auto& s : f.streams) PutStreamList(lists, *s);

    std::vector<uint8_t> out;
    PutTag(out, FourCCLE("RIFF"));
    Put32(out, riffSize);
    PutTag(out, FourCCLE("AVI "));
    PutTag(out, FourCCLE("LIST"));
    Put32(out, uint32_t(4 + 8 + avih.size() + lists.size()));
    PutTag(out, FourCCLE("hdrl"));
    PutTag(out, FourCCLE("avih"));
    Put32(out, uint32_t(avih.size()));
    out.insert(out.end(), avih.begin(), avih.end());
    out.insert(out.end(), lists.begin(), lists.end());
    // At least the JUNK chunk's own 8-byte header must still fit before the movi list.
    if (out.size() + 8 > kMoviListStart) +XError("AVI_HEADER_TOO_LARGE");
    PutTag(out, FourCCLE("JUNK"));
    // The size counts the bytes after this field. One video and one audio stream make 314 bytes of
    // headers, 318 with the tag, so the size is kMoviListStart - 322.
    Put32(out, uint32_t(kMoviListStart - out.size() - 4));
    // The block ends exactly at kMoviListStart, so writing it at offset 0 leaves the movi list
    // untouched.
    out.resize(kMoviListStart, 0);
    return out;
}

// Completes the file in an order set by what each part depends on: the index goes behind the last
// chunk, which fixes the total size, and the headers that carry this size come last. f.end isn't
// moved past the index, as the movi size is still computed from it.
void Finish(AVIFileRec& f) {
    std::vector<uint8_t> idx;
    PutTag(idx, FourCCLE("idx1"));
    Put32(idx, uint32_t(16 * f.index.size()));
    for (const IndexEntry& e : f.index) {
        PutTag(idx, e.tag);
        Put32(idx, kKeyFrame);
        Put32(idx, e.offset);
        Put32(idx, e.size);
    }
    NVWriteFile(f.file.get(), idx.data(), int32_t(idx.size()), int64_t(f.end), kFilePosStart);
    const uint64_t total = f.end + idx.size();
    std::vector<uint8_t> movi;
    PutTag(movi, FourCCLE("LIST"));
    // Counts from the "movi" code to the end of the last chunk; a file without chunks gets 4.
    Put32(movi, uint32_t(f.end - kMoviListStart - 8));
    PutTag(movi, FourCCLE("movi"));
    NVWriteFile(f.file.get(), movi.data(), int32_t(movi.size()), kMoviListStart, kFilePosStart);
    const std::vector<uint8_t> head = Headers(f, uint32_t(total - 8));
    NVWriteFile(f.file.get(), head.data(), int32_t(head.size()), 0, kFilePosStart);
}

}  // namespace

// Creates the file and reserves its header space. Only mode 11 is accepted. An XError while
// creating or writing becomes a null result, and the half-built record is freed on return.
AVIFileRec* AVI_OpenFile(const char16_t* hostPath, int32_t mode) {
    const std::string path = hostPath ? qelsim::detail::ToUtf8(hostPath) : std::string();
    if (Planned("OpenFile") || hostPath == nullptr || mode != 11) {
        Log("OpenFile", {path, std::to_string(mode)}, "null");
        return nullptr;
    }
    auto f = std::make_unique<AVIFileRec>();
    try {
        f->locator.reset(AFileLocator::New());
        f->locator->SetPathUTF16(hostPath);
        f->file.reset(NVOpenFile(*f->locator, kFileOpenNewForWriting, 0666));
        // The reserved header space reads as JUNK until the file is closed.
        std::vector<uint8_t> blank(kMoviListStart + 12, 0);
        // Fills the headers' space and the 12 bytes of the movi list header, so the first chunk
        // lands directly behind.
        NVWriteFile(f->file.get(), blank.data(), int32_t(blank.size()), 0, kFilePosStart);
    } catch (const XError&) {
        Log("OpenFile", {path, std::to_string(mode)}, "null");
        return nullptr;
    }
    Log("OpenFile", {path, std::to_string(mode)});
    return f.release();
}

// Writes the index and headers, then frees the record together with its streams. The unique_ptr
// takes ownership first, so the record is freed even if Finish throws.
void AVI_CloseFile(AVIFileRec* file) {
    if (file == nullptr) return;
    std::unique_ptr<AVIFileRec> f(file);
    Log("CloseFile", {std::to_string(f->index.size())});
    Finish(*f);
    // release gives up ownership, so the record's destructor won't close the file a second time.
    NVCloseFile(f->file.release());
}

AVIStreamRec* AVI_OpenExportStream(AVIFileRec* file, const AVIBitmapInfo* format, uint32_t codec,
                                   int32_t quality, uint32_t rate, uint32_t scale) {
    Log("OpenExportStream",
        {"video", std::to_string(codec), std::to_string(rate), std::to_string(scale)});
    if (Planned("OpenExportStream") || file == nullptr || format == nullptr || rate == 0 ||
        scale == 0 || file->streams.size() >= 2) {
        return nullptr;
    }
    auto s = std::make_unique<AVIStreamRec>();
    s->file = file;
    // Taken before the push, so it equals the stream's place in the vector, and with it the order
    // of the stream lists in the header.
    s->number = int32_t(file->streams.size());
    s->video = true;
    s->bitmap = *format;
    s->handler = codec;
    s->quality = quality;
    s->rate = rate;
    s->scale = scale;
    file->streams.push_back(std::move(s));
    return file->streams.back().get();
}

// Adds a PCM stream. The caller's rate and scale must be positive, but the header values come from
// the format; sampleSize is only logged.
AVIStreamRec* AVI_OpenExportStream(AVIFileRec* file, const tWAVEFORMATEX& format, int32_t rate,
                                   int32_t scale, int32_t sampleSize) {
    Log("OpenExportStream",
        {"audio", std::to_string(rate), std::to_string(scale), std::to_string(sampleSize)});
    if (Planned("OpenExportStream") || file == nullptr || format.wFormatTag != 1 ||
        format.nBlockAlign == 0 || rate <= 0 || scale <= 0 || file->streams.size() >= 2) {
        return nullptr;
    }
    auto s = std::make_unique<AVIStreamRec>();
    s->file = file;
    s->number = int32_t(file->streams.size());
    s->wave = format;
    // PCM as AVI keeps it: one unit a sample frame, rate in bytes a second.
    s->scale = format.nBlockAlign;
    s->rate = format.nAvgBytesPerSec;
    // For 16-bit stereo at 48000 the scale is 4 and the rate 192000, which divides back to 48000
    // sample frames a second.
    s->sampleSize = format.nBlockAlign;
    file->streams.push_back(std::move(s));
    return file->streams.back().get();
}

// Only bars further writes. The record has to stay because its length and format go into the
// headers when the file is closed.
void AVI_CloseStream(AVIStreamRec* stream) {
    if (stream == nullptr) return;
    Log("CloseStream", {stream->video ? "video" : "audio", std::to_string(stream->length)});
    stream->closed = true;
}

// Appends one frame as a chunk. Null data with size 0 is accepted and gives a bare chunk header
// that still counts as a frame.
int32_t AVI_WriteVideoStream(AVIStreamRec* stream, int32_t* frameIndex, int32_t frames,
                             const void* data, uint32_t size, uint32_t* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    if (stream == nullptr || !stream->video || stream->closed || frameIndex == nullptr ||
        frames != 1 || (data == nullptr && size > 0)) {
        +XError("CORE_INVALID_VALUE").AddParam("str valName", "AVI video write");
    }
    Log("WriteVideoStream", {std::to_string(*frameIndex), std::to_string(size)});
    if (Planned("WriteVideoStream")) +XError("AVI_WRITE_FAILED");
    const uint32_t written = WriteChunk(*stream, data, size);
    // Done after WriteChunk, so a refused chunk changes neither the length nor the caller's frame
    // index.
    ++stream->length;
    *frameIndex += frames;
    if (bytesWritten) *bytesWritten = written;
    return 0;
}

// Appends count sample frames behind whatever was written before; position only goes to the log.
// bytesPerSample describes the stream's format, not the converter's input.
int32_t AVI_WriteAudioStream(AVIStreamRec* stream, ACMConverter* converter, const void* data,
                             int32_t position, int32_t count, int32_t bytesPerSample,
                             uint32_t* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    if (stream == nullptr || stream->video || stream->closed || count < 0 ||
        (data == nullptr && count > 0) || bytesPerSample * 8 != stream->wave.wBitsPerSample) {
        +XError("CORE_INVALID_VALUE").AddParam("str valName", "AVI audio write");
    }
    Log("WriteAudioStream", {std::to_string(position), std::to_string(count)});
    if (Planned("WriteAudioStream")) +XError("AVI_WRITE_FAILED");
    const uint8_t* out = static_cast<const uint8_t*>(data);
    const size_t bytes = size_t(count) * stream->wave.nBlockAlign;
    if (converter != nullptr) {
        // Sized from the stream's format, whereas Convert writes in the converter's destination
        // format, so a converter must have been opened with the stream's format as its
        // destination.
        stream->converted.resize(bytes);
        avisim::Convert(*converter, out, count, stream->converted.data());
        out = stream->converted.data();
    }
    const uint32_t written = WriteChunk(*stream, out, uint32_t(bytes));
    stream->length += uint32_t(count);
    if (bytesWritten) *bytesWritten = written;
    // Success returns the sample frames written, unlike the video call, which returns 0.
    return count;
}

void AVI_SetFieldAlignment(int32_t alignment) { g_fieldAlignment = alignment; }
int32_t AVI_GetFieldAlignment() { return g_fieldAlignment; }
void AVI_SetFrameIsFieldOneTopped(uint8_t topped) { g_fieldOneTopped = topped; }
uint8_t AVI_GetFrameIsFieldOneTopped() { return g_fieldOneTopped; }

namespace qelsim {

// Takes effect at the next chunk. What is already in a file stays, and Finish doesn't test the
// limit again.
void SetAviRiffLimit(uint64_t bytes) { g_riffLimit = bytes; }
int32_t AviFieldAlignment() { return g_fieldAlignment; }
uint8_t AviFrameIsFieldOneTopped() { return g_fieldOneTopped; }

}  // namespace qelsim
