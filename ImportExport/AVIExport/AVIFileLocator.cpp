/*
 * Builds an AVI file and its streams, and takes them down in an order that keeps each pointer
 * valid. The file locator opens the file first, then makes a video and an audio locator, each of
 * which opens one stream on that file. The video stream may be handed to another owner, so stream
 * and locator point at each other and whichever goes first clears the other's pointer. Audio
 * passes through a converter from the source format to the file's format, and its bytes are
 * checked against the size limit before writing and counted after. Closing happens once per
 * stream, whether the locator or the destructor asks for it.
 */
#include "ImportExport/AVIExport/AVIFileLocator.h"

#include <cmath>
#include <cstring>

#include "core/Console.h"
#include "core/Memory.h"
#include "core/XError.h"

#include "base/ErrorBoundary.h"

namespace {

// Shared by all file locators and read at each check, so a change also applies to files already
// open.
uint64_t s_maxFileBytes = kAVIMaxFileBytes;

constexpr uint32_t kDibCodec = FourCCLE("DIB ");

std::u16string JoinPath(const char16_t* folder, const char16_t* name) {
    std::u16string path = folder ? folder : u"";
    // A separator is added only where one is missing: C:\out and a.avi give C:\out\a.avi, while a
    // null or empty folder leaves the bare name.
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
    return path + (name ? name : u"");
}

// Runs the opening of a half-made object; on an error it is disposed of and
// the error raised again.
template <class T, class Body>
T* MadeOrDisposed(T* object, Body&& body) {
    const XError kept = QEL_GUARD(body);
    if (!kept.IsEmpty()) {
        // The caller has not received the pointer yet, so nobody else could release the object.
        // The destructors therefore have to cope with members that are still null.
        object->Dispose();
        xraisexerror(kept);
    }
    return object;
}

// A destructor's close: an error is logged and dropped.
template <class Body>
void CloseInDestructor(const char* what, Body&& body) {
    // An exception that leaves a destructor ends the program, so the error stops here and the
    // remaining clean-up goes on.
    const XError kept = QEL_GUARD(body);
    if (!kept.IsEmpty()) {
        dprintf1("%s: Exception raised in destructor: %s\n", what, kept.ExpandText().c_str());
    }
}

// Describes PCM samples. The channel count is separate from the format so that a source can be
// described with the file's channels. 48000 Hz with 2 bytes and 2 channels gives a block of 4
// bytes, 192000 bytes per second and 16 bits.
tWAVEFORMATEX WaveFormatOf(const audioVitals_t& format, uint16_t channels) {
    tWAVEFORMATEX wave;
    wave.wFormatTag = 1;
    wave.nChannels = channels;
    wave.nSamplesPerSec = uint32_t(format.sampleRate);
    wave.nAvgBytesPerSec = uint32_t(format.bytesPerSample * format.sampleRate * channels);
    wave.nBlockAlign = uint16_t(channels * format.bytesPerSample);
    wave.wBitsPerSample = uint16_t(format.bytesPerSample * 8);
    wave.cbSize = 0;
    return wave;
}

bool SameWave(const tWAVEFORMATEX& a, const tWAVEFORMATEX& b) {
    // The bytes per second follow from the rate and the block size, and cbSize is 0 in each format
    // built here, so neither needs comparing.
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels &&
           a.nSamplesPerSec == b.nSamplesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample;
}

}  // namespace

// --- file locator --------------------------------------------------------------

void AAVIFileLocator::SetMaxFileBytes(uint64_t bytes) {
    s_maxFileBytes = bytes == 0 ? kAVIMaxFileBytes : bytes;
}
uint64_t AAVIFileLocator::GetMaxFileBytes() { return s_maxFileBytes; }

AAVIFileLocator* AAVIFileLocator::New(const char16_t* folder, const char16_t* name,
                                      const audioVitals_t* audioFormat,
                                      const AVIVideoFormat* videoFormat) {
    auto* locator = new AAVIFileLocator;
    return MadeOrDisposed(locator, [&] { locator->Init(folder, name, audioFormat, videoFormat); });
}

void AAVIFileLocator::Init(const char16_t* folder, const char16_t* name,
                           const audioVitals_t* audioFormat, const AVIVideoFormat* videoFormat) {
    m_path = JoinPath(folder, name);
    // The streams are opened on mp_file, so the file has to exist first. If a later step raises,
    // New disposes of the locator, whose destructor releases what was already made.
    CreateFile(0);
    if (videoFormat != nullptr && videoFormat->fieldCount != 0) {
        mp_video = AAVIVideoLocator::New(mp_file, folder, name, 2, *videoFormat, this);
    }
    if (audioFormat != nullptr) {
        mp_audio = AAVIAudioLocator::New(mp_file, folder, name, 2, *audioFormat, this);
    }
}

void AAVIFileLocator::CreateFile(int32_t) {
    // A second call keeps the open file.
    if (mp_file != nullptr) return;
    // Counts UTF-16 units of the joined path: 260 still pass, 261 raise the error.
    if (m_path.size() > 260) +XError(kAVIErrCreateFile);
    mp_file = AVI_OpenFile(m_path.c_str(), 11);
    if (mp_file == nullptr) +XError(kAVIErrCreateFile);
}

void AAVIFileLocator::OpenStream(int32_t, int32_t) { +XError(kAVIErrDirectCall); }

bool AAVIFileLocator::CheckSize(uint64_t n) const {
    // Reaching the limit exactly is allowed: with 1998999000 bytes written and the default limit,
    // 1000 more pass and 1001 raise. The member calls bind tighter than the unary plus, so both
    // counts are attached before the error is raised.
    if (m_bytesWritten + n > s_maxFileBytes) {
        +XError(kAVIErrMaxSize)
             .AddParam("uint64 bytesWritten", m_bytesWritten)
             .AddParam("uint64 bytesToWrite", n);
    }
    return true;
}

AAVIFileLocator::~AAVIFileLocator() {
    // Every stream ends before the file does, so that the file's headers
    // count all that was written.
    if (mp_video) mp_video->CloseStream();
    if (mp_audio) mp_audio->CloseStream();
    CloseInDestructor("AAVIFileLocator", [&] { AVI_CloseFile(mp_file); });
    mp_file = nullptr;
    // A video stream that was handed over outlives its locator here; it is already closed, so its
    // owner's later disposal does not touch the file again.
    if (mp_video) mp_video->Dispose();
    if (mp_audio) mp_audio->Dispose();
}

// --- stream locators -----------------------------------------------------------

AAVIVideoLocator* AAVIVideoLocator::New(AVIFileRec* aviFile, const char16_t* folder,
                                        const char16_t* name, int32_t mode,
                                        const AVIVideoFormat& format,
                                        AAVIFileLocator* fileLocator) {
    auto* locator = new AAVIVideoLocator;
    return MadeOrDisposed(locator, [&] {
        locator->m_path = JoinPath(folder, name);
        locator->mp_stream = AVIVideoStream::New(aviFile, mode, format, fileLocator);
        // Lets the stream's destructor clear this locator's pointer when the stream's new owner
        // disposes of it first.
        locator->mp_stream->SetLocator(locator);
    });
}

AAVIVideoLocator::~AAVIVideoLocator() {
    if (mp_stream == nullptr) return;
    // Detaching comes before disposal, and is needed for a handed-over stream too: the stream's
    // destructor would otherwise write into a locator that is going or gone.
    mp_stream->DetachLocator();
    if (!m_streamTaken) mp_stream->Dispose();
}

bool AAVIVideoLocator::Exists() const {
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    file->SetPathUTF16(m_path.c_str());
    return file->Exists();
}

AVIStreamRec* AAVIVideoLocator::GetAVIStream() const {
    return mp_stream ? mp_stream->GetAVIStream() : nullptr;
}
void AAVIVideoLocator::StartCompression(AVICompressor* compressor) {
    if (mp_stream) mp_stream->StartCompression(compressor);
}
uint32_t AAVIVideoLocator::GetFrameRate16() const {
    return mp_stream ? mp_stream->GetFrameRate16() : 0;
}
void AAVIVideoLocator::CloseStream() {
    // The pointer is null once the stream's owner has disposed of it. An error in closing is
    // logged rather than raised, so the file locator can go on to the audio stream and the file.
    if (mp_stream == nullptr || mp_stream->IsClosed()) return;
    CloseInDestructor("AVIVideoStream", [&] { mp_stream->Close(); });
}

AAVIAudioLocator* AAVIAudioLocator::New(AVIFileRec* aviFile, const char16_t* folder,
                                        const char16_t* name, int32_t mode,
                                        const audioVitals_t& format, AAVIFileLocator* fileLocator) {
    auto* locator = new AAVIAudioLocator;
    return MadeOrDisposed(locator, [&] {
        locator->m_path = JoinPath(folder, name);
        locator->mp_stream = AVIAudioStream::New(aviFile, mode, format, fileLocator);
    });
}

AAVIAudioLocator::~AAVIAudioLocator() {
    if (mp_stream) mp_stream->Dispose();
}

AVIStreamRec* AAVIAudioLocator::GetAVIStream() const {
    return mp_stream ? mp_stream->GetAVIStream() : nullptr;
}
void AAVIAudioLocator::SetSourceFormat(const audioVitals_t& source) {
    m_source = source;
    if (mp_stream) mp_stream->SetSourceFormat(source);
}
void AAVIAudioLocator::WriteSamples(const void* data, int32_t frames) {
    // Only a missing stream is caught here; a stream that is closed raises the same error from its
    // own WriteSamples.
    if (mp_stream == nullptr) +XError(kAVIErrAudioNotInit);
    mp_stream->WriteSamples(data, frames);
}
void AAVIAudioLocator::CloseStream() {
    if (mp_stream == nullptr || mp_stream->IsClosed()) return;
    CloseInDestructor("AVIAudioStream", [&] { mp_stream->Close(); });
}

// --- video stream --------------------------------------------------------------

AVIVideoStream* AVIVideoStream::New(AVIFileRec* aviFile, int32_t mode, const AVIVideoFormat& format,
                                    AAVIFileLocator* fileLocator) {
    auto* stream = new AVIVideoStream;
    return MadeOrDisposed(stream, [&] { stream->Open(aviFile, mode, format, fileLocator); });
}

uint32_t AVIVideoStream::FrameDurationMicroseconds(uint32_t frameRate16) {
    if (frameRate16 == 0) return 0;
    // The constant is 65536 times a million: 25 frames per second is 1638400 in 16.16 and gives
    // 40000 microseconds.
    const double duration = 65536000000.0 / double(frameRate16);
    // A rate16 of 15 or less gives a duration too long for 32 bits, where the cast would be
    // undefined; it counts as having no duration, like a rate of 0.
    return duration >= 4294967295.0 ? 0 : uint32_t(duration);
}

void AVIVideoStream::Open(AVIFileRec* aviFile, int32_t, const AVIVideoFormat& format,
                          AAVIFileLocator* fileLocator) {
    m_ccirLevels = format.ccirLevels;
    m_fieldCount = format.fieldCount;
    m_bothFields = format.bothFields;
    m_fieldOrder = format.fieldOrder;
    m_linesPerField = format.sourceLinesPerField;
    m_width = format.sourceWidth;
    m_outputHeight = format.outputHeight;
    m_outputWidth = format.outputWidth;
    m_sizingMode = format.sizingMode;
    m_frameRate16 = format.frameRate16;
    m_sourceCompression = format.sourceCompression;
    mp_fileLocator = fileLocator;
    m_topLines = 0;
    m_bottomLines = 0;

    // The bitmap receives the converted picture at the output size. Source-compressed frames are
    // written as delivered and need none.
    if (!m_sourceCompression) {
        mp_dib = AVI_CreateDIB(m_outputHeight, m_outputWidth, 32);
        if (mp_dib == nullptr) +XError(kAVIErrVideoStream);
    }
    // A rate of 0 has no frame duration: there is no stream to make.
    const uint32_t duration = FrameDurationMicroseconds(m_frameRate16);
    if (duration != 0) {
        // The rate is passed as a fraction, a million units per second over the units per frame:
        // 1000000 / 40000 is 25 frames per second.
        mp_stream = AVI_OpenExportStream(aviFile, format.outputFormat, format.codec,
                                         format.streamValue, 1000000, duration);
    }
    // Covers both a rate without a duration and a stream that could not be opened.
    if (mp_stream == nullptr) +XError(kAVIErrVideoStream);
    m_frameIndex = 0;
    // Plain bitmaps and source-compressed frames need no compressor. Other codecs do, and
    // compression starts from the bitmap, so this has to follow its creation.
    if (format.codec != kDibCodec && !m_sourceCompression) {
        if (format.compressor == nullptr) +XError(kAVIErrNoCompressor);
        StartCompression(format.compressor);
    }
}

void AVIVideoStream::StartCompression(AVICompressor* compressor) {
    if (m_sourceCompression) return;
    // The compressor is kept only when the start reports success; Close passes the kept one on to
    // end the compression.
    if (AVI_CompressFrameStart(compressor, mp_dib)) mp_compressor = compressor;
}

void AVIVideoStream::SetGeometry(int32_t fieldCount, int32_t linesPerField, int32_t width,
                                 int32_t topLines, int32_t bottomLines,
                                 const QEL::AttrFrameLayout& layout) {
    // Replaces the source geometry set by Open with that of the delivered frames. The output size
    // stays, so the bitmap remains the right size.
    m_fieldCount = fieldCount;
    m_linesPerField = linesPerField;
    m_width = width;
    m_topLines = topLines;
    m_bottomLines = bottomLines;
    m_layout = layout;
}

void AVIVideoStream::Read() { +XError(kAVIErrNotImplemented); }

void AVIVideoStream::Close() {
    if (m_closed) return;
    // Set before any work, so that a close that raises halfway is not run again by the destructor.
    m_closed = true;
    // Compression was started on the bitmap, so it ends before the bitmap is disposed of.
    if (!m_sourceCompression) AVI_CompressFrameEnd(mp_compressor, mp_dib);
    mp_compressor = nullptr;
    AVI_DisposeDIB(mp_dib);
    mp_dib = nullptr;
    AVIStreamRec* stream = mp_stream;
    // Cleared before the engine call, so an error there leaves no pointer to a stream already
    // being closed.
    mp_stream = nullptr;
    AVI_CloseStream(stream);
}

AVIVideoStream::~AVIVideoStream() {
    CloseInDestructor("AVIVideoStream", [&] { Close(); });
    // Without this the file locator would later call CloseStream on a stream that no longer
    // exists.
    if (mp_locator) mp_locator->mp_stream = nullptr;
}

// --- audio stream --------------------------------------------------------------

AVIAudioStream* AVIAudioStream::New(AVIFileRec* aviFile, int32_t mode, const audioVitals_t& format,
                                    AAVIFileLocator* fileLocator) {
    auto* stream = new AVIAudioStream;
    return MadeOrDisposed(stream, [&] { stream->Open(aviFile, mode, format, fileLocator); });
}

void AVIAudioStream::Open(AVIFileRec* aviFile, int32_t, const audioVitals_t& format,
                          AAVIFileLocator* fileLocator) {
    m_format = format;
    mp_fileLocator = fileLocator;
    m_wave = WaveFormatOf(format, uint16_t(format.numChannels));
    // The block size is 0 when there are no channels or no bytes per sample.
    if (m_wave.nBlockAlign == 0 || format.sampleRate <= 0) +XError(kAVIErrAudioStream);
    mp_stream = AVI_OpenExportStream(aviFile, m_wave, format.sampleRate, 1, format.bytesPerSample);
    // Starts with the file's own format as the source, so a converter exists even if no other
    // source format is set. m_wave must be filled by then, as it is the converter's target.
    SetSourceFormat(format);
    if (mp_stream == nullptr) +XError(kAVIErrAudioStream);
}

void AVIAudioStream::SetSourceFormat(const audioVitals_t& source) {
    m_source = source;
    // Takes the file's channel count, not the source's: the converter may change rate and sample
    // size, but the samples must already come with the file's channels.
    const tWAVEFORMATEX from = WaveFormatOf(source, m_wave.nChannels);
    // A converter made for another source would misread these samples.
    if (mp_converter != nullptr && SameWave(from, m_convertedFrom)) return;
    acmClose(mp_converter);
    mp_converter = acmInit(from, m_wave);
    // The converter is null after a failure, so the next call tries again even for the same
    // format.
    if (mp_converter == nullptr) +XError(kAVIErrConverter);
    m_convertedFrom = from;
}

void AVIAudioStream::WriteSamples(const void* data, int32_t count) {
    // A negative count would turn into a huge byte count in the unsigned product below.
    if (count <= 0) return;
    // The limit counts the bytes the samples take in the file.
    if (!mp_fileLocator->CheckSize(uint64_t(count) * m_wave.nBlockAlign)) return;
    // Close clears the stream pointer, so writing after it ends here.
    if (mp_stream == nullptr) +XError(kAVIErrAudioNotInit);
    uint32_t bytesWritten = 0;
    // The position moves by what the call returns rather than by count, so the next write
    // continues where this one ended in the file.
    m_samplePosition += AVI_WriteAudioStream(mp_stream, mp_converter, data, m_samplePosition, count,
                                             m_wave.wBitsPerSample / 8, &bytesWritten);
    // Adds the bytes reported as written, not the figure used for the check.
    mp_fileLocator->AddBytesWritten(bytesWritten);
}

void AVIAudioStream::Close() {
    if (m_closed) return;
    m_closed = true;
    ACMConverter* converter = mp_converter;
    // Both pointers are cleared before either close call, so an error in one leaves no stale
    // pointer behind.
    mp_converter = nullptr;
    AVIStreamRec* stream = mp_stream;
    mp_stream = nullptr;
    acmClose(converter);
    AVI_CloseStream(stream);
}

AVIAudioStream::~AVIAudioStream() {
    CloseInDestructor("AVIAudioStream", [&] { Close(); });
}
