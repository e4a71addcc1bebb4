#pragma once

// One AVI file while it is written: the file locator owns the open file and
// its two stream locators; the video locator's stream converts every frame
// into the AVI frame (AVIFrameConversion.cpp), the audio locator's stream
// feeds the samples through a format converter; both count what they write
// against the file's size limit.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avi/AVIFile.h"
#include "core/FileLocator.h"
#include "engine/AObject.h"
#include "engine/AVIExportMixWriter.h"
#include "engine/Attributes.h"
#include "engine/VideoVitals.h"

inline constexpr const char* kAVIErrCreateFile = "Couldn't create the AVI File.";
inline constexpr const char* kAVIErrDirectCall = "Should not call this directly.";
inline constexpr const char* kAVIErrVideoStream = "Couldn't create video stream for AVI File";
inline constexpr const char* kAVIErrNoCompressor = "No compressor supplied.";
inline constexpr const char* kAVIErrConverter = "Couldn't create audio converter for AVI File.";
inline constexpr const char* kAVIErrAudioStream = "Couldn't open audio stream for AVI File.";
inline constexpr const char* kAVIErrAudioNotInit = "Audio stream not initialized.";
inline constexpr const char* kAVIErrNoVideoStream = "No AVI Stream available for writing.";
inline constexpr const char* kAVIErrNotImplemented = "Not implemented yet.";
inline constexpr const char* kAVIErrMaxSize =
    "Maximum size of AVI file has been reached.  Resulting output may not be complete.";

// The bytes an AVI file may hold (below the RIFF limit with room for the index).
inline constexpr uint64_t kAVIMaxFileBytes = 1999000000;

// What the driver decides for the video stream.
struct AVIVideoFormat {
    int32_t sourceLinesPerField = 0;
    int32_t sourceWidth = 0;
    int32_t outputHeight = 0;
    int32_t outputWidth = 0;
    uint32_t codec = 0;                     // FOURCC, first character in the low byte
    int32_t streamValue = 0;                // the setting's third compressor value
    AVIBitmapInfo* outputFormat = nullptr;  // the driver's
    AVICompressor* compressor = nullptr;    // the driver's; null: none
    uint32_t frameRate16 = 0;               // frames per second, 16.16
    int32_t fieldCount = 0;                 // 1 or 2; 0: no video
    int32_t sizingMode = 0;                 // 2: centred at the source size; else scaled
    uint8_t bothFields = 0;
    uint8_t fieldOrder = 0;
    uint8_t ccirLevels = 0;
    uint8_t sourceCompression = 0;
};

class AAVIFileLocator;
class AAVIVideoLocator;

class AVIVideoStream : public AObject {
public:
    // Made and opened; an error leaves nothing behind.
    static AVIVideoStream* New(AVIFileRec* aviFile, int32_t mode, const AVIVideoFormat& format,
                               AAVIFileLocator* fileLocator);

    const char* ClassName() const { return "AVIVideoStream"; }
    // Once only: ends the compression, frees the bitmap, closes the engine stream.
    void Close();
    // Converts one delivered frame (Part of the frame conversion) and writes it.
    void WriteFrame(char* data, uint32_t size);
    // Writes the frame last written again, as it was converted.
    void RepeatFrame();
    [[noreturn]] void Read();

    AVIStreamRec* GetAVIStream() const { return mp_stream; }
    void StartCompression(AVICompressor* compressor);
    bool UsesSourceCompression() const { return m_sourceCompression != 0; }
    uint32_t GetFrameRate16() const { return m_frameRate16; }
    void SetGeometry(int32_t fieldCount, int32_t linesPerField, int32_t width, int32_t topLines,
                     int32_t bottomLines, const QEL::AttrFrameLayout& layout);
    bool IsClosed() const { return m_closed; }
    // The stream forgets its locator, which is going.
    void DetachLocator() { mp_locator = nullptr; }
    void SetLocator(AAVIVideoLocator* locator) { mp_locator = locator; }

    // Frame duration in microseconds of a 16.16 rate; 0 for a rate of 0.
    static uint32_t FrameDurationMicroseconds(uint32_t frameRate16);

private:
    AVIVideoStream() = default;
    ~AVIVideoStream() override;
    void Open(AVIFileRec* aviFile, int32_t mode, const AVIVideoFormat& format,
              AAVIFileLocator* fileLocator);
    void BuildPicture(char* data);
    void Centre(char* data, uint8_t* dib);
    void Scale(const char* data, uint8_t* dib) const;
    const uint8_t* SourceLine(const char* data, int32_t line) const;
    void Write(const void* data, uint32_t size);
    uint8_t* WorkBuffer(size_t bytes);

    AVIStreamRec* mp_stream = nullptr;
    AVICompressor* mp_compressor = nullptr;
    std::unique_ptr<uint8_t, void (*)(void*)> mp_work{nullptr, nullptr};
    size_t m_workBytes = 0;
    AVIDIB* mp_dib = nullptr;
    int32_t m_linesPerField = 0;
    int32_t m_width = 0;
    int32_t m_fieldCount = 0;
    QEL::AttrFrameLayout m_layout{0x55444546, -1, false};  // 'UDEF'
    int32_t m_outputHeight = 0;
    int32_t m_outputWidth = 0;
    int32_t m_sizingMode = 0;
    int32_t m_topLines = 0;
    int32_t m_bottomLines = 0;
    uint8_t m_ccirLevels = 0;
    uint8_t m_bothFields = 0;
    uint8_t m_fieldOrder = 0;
    uint32_t m_frameRate16 = 0;
    int32_t m_frameIndex = 0;
    uint8_t m_sourceCompression = 0;
    AAVIFileLocator* mp_fileLocator = nullptr;
    AAVIVideoLocator* mp_locator = nullptr;
    bool m_closed = false;
    // The last frame written, for a repeat: the compressed bytes, or the
    // source's data with source compression (valid within its ProcessSample).
    std::vector<uint8_t> m_lastCompressed;
    const void* mp_lastData = nullptr;
    uint32_t m_lastSize = 0;
    bool m_haveLast = false;
};

class AVIAudioStream : public AObject {
public:
    static AVIAudioStream* New(AVIFileRec* aviFile, int32_t mode, const audioVitals_t& format,
                               AAVIFileLocator* fileLocator);

    const char* ClassName() const { return "AVIAudioStream"; }
    void Close();
    // count: sample frames in the source format.
    void WriteSamples(const void* data, int32_t count);
    AVIStreamRec* GetAVIStream() const { return mp_stream; }
    // Keeps the source format; a converter is made for it (again when it
    // differs from the one the converter was made for).
    void SetSourceFormat(const audioVitals_t& source);
    const tWAVEFORMATEX& GetWaveFormat() const { return m_wave; }
    bool IsClosed() const { return m_closed; }

private:
    AVIAudioStream() = default;
    ~AVIAudioStream() override;
    void Open(AVIFileRec* aviFile, int32_t mode, const audioVitals_t& format,
              AAVIFileLocator* fileLocator);

    AVIStreamRec* mp_stream = nullptr;
    ACMConverter* mp_converter = nullptr;
    audioVitals_t m_format;
    tWAVEFORMATEX m_wave;
    tWAVEFORMATEX m_convertedFrom;
    int32_t m_samplePosition = 0;
    audioVitals_t m_source;
    AAVIFileLocator* mp_fileLocator = nullptr;
    bool m_closed = false;
};

// The stream locators: the host path of the file and one stream each.
class AAVIVideoLocator : public AObject {
public:
    static AAVIVideoLocator* New(AVIFileRec* aviFile, const char16_t* folder, const char16_t* name,
                                 int32_t mode, const AVIVideoFormat& format,
                                 AAVIFileLocator* fileLocator);
    const char* ClassName() const { return "AAVIVideoLocator"; }
    uint32_t GetClassID() const { return 0x4156564C; }  // 'AVVL'
    bool Exists() const;
    void CreateFile(int32_t) {}
    // The stream, whatever the arguments; the caller takes it over (and
    // disposes of it). A stream nobody took goes with the locator.
    AVIVideoStream* OpenStream(int32_t, int32_t) {
        m_streamTaken = mp_stream != nullptr;
        return mp_stream;
    }
    AVIStreamRec* GetAVIStream() const;
    void StartCompression(AVICompressor* compressor);
    uint32_t GetFrameRate16() const;
    // Closes the stream when it is still open (once).
    void CloseStream();

private:
    friend class AVIVideoStream;
    AAVIVideoLocator() = default;
    ~AAVIVideoLocator() override;
    std::u16string m_path;
    AVIVideoStream* mp_stream = nullptr;  // owned until OpenStream hands it over
    bool m_streamTaken = false;
};

class AAVIAudioLocator : public AObject, public AVIAudioTarget {
public:
    static AAVIAudioLocator* New(AVIFileRec* aviFile, const char16_t* folder, const char16_t* name,
                                 int32_t mode, const audioVitals_t& format,
                                 AAVIFileLocator* fileLocator);
    const char* ClassName() const { return "AAVIAudioLocator"; }
    uint32_t GetClassID() const { return 0x4156414C; }  // 'AVAL'
    void CreateFile(int32_t) {}
    AVIAudioStream* OpenStream(int32_t, int32_t) { return mp_stream; }
    AVIStreamRec* GetAVIStream() const;
    void StartCompression(AVICompressor*) {}
    void SetSourceFormat(const audioVitals_t& source) override;
    void WriteSamples(const void* data, int32_t frames) override;
    void CloseStream();

private:
    AAVIAudioLocator() = default;
    ~AAVIAudioLocator() override;
    std::u16string m_path;
    AVIAudioStream* mp_stream = nullptr;  // owned
    audioVitals_t m_source;
};

class AAVIFileLocator : public AObject {
public:
    // Creates the file and, for what the formats ask, its stream locators.
    static AAVIFileLocator* New(const char16_t* folder, const char16_t* name,
                                const audioVitals_t* audioFormat,
                                const AVIVideoFormat* videoFormat);

    const char* ClassName() const { return "AAVIFileLocator"; }
    uint32_t GetClassID() const { return 0x4156464C; }  // 'AVFL'
    int32_t GetVersionWritten() const { return 2; }
    int32_t GetMinVersionRead() const { return 1; }
    int32_t GetMaxVersionRead() const { return 2; }
    const char* GetExtensionDescription() const { return "NO_EXTENSIONS"; }
    void CreateFile(int32_t argument);
    [[noreturn]] void OpenStream(int32_t, int32_t);
    AAVIVideoLocator* GetVideoLocator() const { return mp_video; }
    AAVIAudioLocator* GetAudioLocator() const { return mp_audio; }
    const std::u16string& GetFullPath() const { return m_path; }
    // True when n more bytes keep the file within its limit; raises the
    // size-limit error otherwise.
    bool CheckSize(uint64_t n) const;
    void AddBytesWritten(uint64_t n) { m_bytesWritten += n; }
    uint64_t GetBytesWritten() const { return m_bytesWritten; }

    // The limit of every file from now on (0: kAVIMaxFileBytes); for tests
    // and hosts that need small files.
    static void SetMaxFileBytes(uint64_t bytes);
    static uint64_t GetMaxFileBytes();

private:
    AAVIFileLocator() = default;
    ~AAVIFileLocator() override;
    void Init(const char16_t* folder, const char16_t* name, const audioVitals_t* audioFormat,
              const AVIVideoFormat* videoFormat);

    std::u16string m_path;
    AVIFileRec* mp_file = nullptr;
    AAVIVideoLocator* mp_video = nullptr;
    AAVIAudioLocator* mp_audio = nullptr;
    uint64_t m_bytesWritten = 0;
};

// Swaps row i with row rows - 1 - i for every i below rows / 2.
void FlipRows(uint8_t* image, int32_t rows, int32_t rowBytes);
