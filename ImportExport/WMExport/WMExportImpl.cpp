/*
 * Runs an export from a finished profile to a closed file. ConfigureAndRun stores the range and
 * options, sets up the writer, runs the preprocessing and writing passes, and then calls
 * EndWriting whether or not they succeeded. WriteSample gives each block of media to the
 * preprocessor while one exists and otherwise to the writer. The presence of mp_stopIfs decides
 * how errors leave: with it they are raised to the caller, without it the user sees a dialog and a
 * user abort is raised in its place.
 */
#include "ImportExport/WMExport/WMExportImpl.h"

#include <cstdio>
#include <cstring>

#include "core/Dialog.h"
#include "core/Progress.h"
#include "core/Translate.h"
#include "engine/AMediaDesc.h"
#include "engine/ProjectGlobals.h"
#include "engine/SequenceQueries.h"
#include "win/System.h"
#include "win/Time.h"

#include "ImportExport/WMExport/WMVideoExpConsumerStrategy.h"
#include "base/ErrorBoundary.h"

namespace {

constexpr const char* kSourceFile = "WMExportImpl";
constexpr size_t kMaxPath = 261;
constexpr DWORD kEndWritingPause = 5000;  // ms, before and after the writer ends

std::string ExpandTopLevel(const XError& error) {
    char text[256];
    error.ExpandString(text, true);
    return text;
}

// The stream's name through the length-first protocol.
std::u16string StreamName(IWMStreamConfig* stream, const char* failure) {
    WORD length = 0;
    // A zero length counts as failure, so the buffer below holds at least one character.
    if (FAILED(stream->GetStreamName(nullptr, &length)) || length == 0) +XError(failure);
    std::u16string name(length, u'\0');
    if (FAILED(stream->GetStreamName(name.data(), &length))) +XError(failure);
    // The reported length includes the terminator, which is cut off here.
    name.resize(std::char_traits<char16_t>::length(name.c_str()));
    return name;
}

void RaiseBeginWriting(HRESULT hr) {
    // HRESULT is signed and these labels are unsigned, so the cast is what lets the codes match.
    switch (uint32_t(hr)) {
        case 0xC00D0BC4u:
            +XError("BeginWriting failed: Video Codec not installed");
        case 0xC00D0BC2u:
            +XError("BeginWriting failed: Audio Codec not installed");
        case 0xC00D0BBBu:
            +XError("BeginWriting failed: Invalid Output Format");
        case 0xC00D0BC5u:
            +XError("BeginWriting failed: An unexpected error occurred with the video codec");
        case 0xC00D0BC3u:
            +XError("BeginWriting failed: An unexpected error occurred with the audio codec");
        default:
            +XError("BeginWriting failed");
    }
}

// Also receives S_FALSE from WriteSample, which falls to the default message.
[[noreturn]] void RaiseWriteSample(HRESULT hr) {
    switch (uint32_t(hr)) {
        case 0xC00D002Eu:
            +XError("WM_WRITE_SAMPLE_FAILED_LATE_OPERATION");
        case 0xC00D002Fu:
            +XError("WM_WRITE_SAMPLE_FAILED_INVALID_DATA");
        case 0x8007000Eu:
            +XError("WM_WRITE_SAMPLE_FAILED_OUT_OF_MEMORY");
        default:
            +XError("WM_WRITE_SAMPLE_FAILED");
    }
}

// The system's text for a failed sample write, without its line break.
std::string SystemText(HRESULT hr) {
    if (hr == E_OUTOFMEMORY) return "Not enough memory is available to complete this operation";
    char text[256] = {};
    // Inserts are ignored because no arguments are supplied for them. If the system has no text
    // for the code, the zeroed buffer gives an empty string.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(hr),
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    std::string s(text);
    // System messages end in a carriage return and a line feed, two characters. The size test
    // keeps the subtraction from wrapping on an empty text.
    if (s.size() >= 2) s.resize(s.size() - 2);
    return s;
}

}  // namespace

// --- the error convention ---------------------------------------------------------------------

void WMExportImpl::Report(const XError& error, bool passAudioError) const {
    // An abort passes through untouched, because the user has either asked for it or already seen
    // the dialog of Refuse. The function never returns normally: after its own dialog it raises an
    // abort, so outer levels stay quiet.
    if (error.FindCode("BASE_USER_ABORT")) xraisexerror(error);
    if (passAudioError && error.FindCode("AUDIO_EXPORT_CANNOT_PROCEED")) xraisexerror(error);
    if (mp_stopIfs != nullptr) xraisexerror(error);
    const std::string text = ExpandTopLevel(error);
    UIdialog(text.c_str(), stx_func("OK"), 1, 0, nullptr, true, kSourceFile);
    +XError("BASE_USER_ABORT");
}

void WMExportImpl::Refuse(const char* text) const {
    // With no dialog allowed, the translated text itself becomes the error.
    if (mp_stopIfs != nullptr) +XError(stx_func(text));
    UIdialog(stx_func(text), stx_func("OK"), 1, 0, nullptr, true, kSourceFile);
    +XError("BASE_USER_ABORT");
}

// --- the writer ---------------------------------------------------------------------------------

WMExportImpl::~WMExportImpl() = default;

videoVitals_t GetExportVideoVitals(ATrackGroup* trackGroup, const videoVitals_t& fallback) {
    if (trackGroup == nullptr) return fallback;
    AMediaDesc* media = FindBestMediaDesc(trackGroup, 0, trackGroup->GetLength(), 2, false);
    if (media == nullptr) return fallback;
    // The query works on a copy, so anything it writes before failing is discarded and the caller
    // gets the fallback unchanged.
    videoVitals_t vitals = fallback;
    if (FindVideoVitals(trackGroup, 0, &vitals, nullptr)) return vitals;
    return fallback;
}

void WMExportImpl::ConfigureWriter(ATrackGroup* trackGroup, AFileLocator* file) {
    const double rate = EditRateFromExactEditRate(
        QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate));
    // Frame length in units of 100 nanoseconds, fraction dropped: 25 frames a second gives 400000.
    // A rate that is not positive gives zero and is refused on the next line, before any writer is
    // created.
    m_frameDuration = rate > 0 ? uint64_t(10000000.0 / rate) : 0;
    if (m_frameDuration == 0) +XError("CORE_INVALID_VALUE").AddParam("str valName", "edit rate");
    m_frameCount = m_out - m_in;

    DisplayTherm(stx_func("Windows Media Export: Configuring Writer"), 0, m_frameCount, true);
    char16_t path[kMaxPath] = {};
    file->GetFullPathUTF16(path, kMaxPath);

    if (FAILED(WMCreateWriter(nullptr, mp_writer.Out()))) +XError("WM_WMCreateWriter_FAILED");

    DWORD count = 0;
    if (FAILED(mp_profile->GetStreamCount(&count))) +XError("WM_GetStreamCount_FAILED");
    // Stream numbers in a Windows Media profile begin at 1, so the loop includes the count itself.
    for (DWORD n = 1; n <= count; ++n) {
        WMPtr<IWMStreamConfig> stream;
        if (FAILED(mp_profile->GetStreamByNumber(WORD(n), stream.Out())))
            +XError("WM_GetStreamByNumber_FAILED");
        // The name is not kept; a stream whose name cannot be read stops the export here.
        StreamName(stream.Get(), "WM_GetStreamName_FAILED");
        GUID type;
        if (FAILED(stream->GetStreamType(&type))) +XError("WM_GetStreamType_FAILED");
        // Only video streams of an interlaced export need the extension. It declares one byte for
        // each sample, the same size that WriteSample attaches.
        if (!(type == WMMEDIATYPE_Video) || m_interlaced == 0) continue;
        WMPtr<IWMStreamConfig2> config2;
        if (FAILED(stream->QueryInterface(IID_IWMStreamConfig2, config2.OutVoid())))
            +XError("IWMStreamConfig2_FAILED");
        if (FAILED(
                config2->AddDataUnitExtension(WM_SampleExtensionGUID_ContentType, 1, nullptr, 0)))
            +XError("IWMStreamConfig2->AddDataUnitExtension_FAILED");
        // The stream object is a copy of the profile's settings, so the extension takes effect
        // only once it is handed back.
        if (FAILED(mp_profile->ReconfigStream(stream.Get())))
            +XError("ipProfile->ReconfigStream_FAILED");
    }
    // The order matters: the inputs come from the profile, so it is set first, and inputs and
    // interlacing are set up before BeginWriting starts the writer with them.
    if (FAILED(mp_writer->SetProfile(mp_profile.Get()))) +XError("Failed to set profile");
    if (FAILED(mp_writer->SetOutputFilename(path))) +XError("Failed to set output filename");

    WMUpdateWriterInputs(trackGroup);
    if (m_interlaced != 0) WMDoInterlacedCodingSetup();

    const HRESULT begun = mp_writer->BeginWriting();
    if (FAILED(begun)) RaiseBeginWriting(begun);
}

void WMExportImpl::ConfigureAndRun(ATrackGroup* trackGroup, AFileLocator* file, int32_t in,
                                   int32_t out, uint8_t mixFlag, const videoVitals_t& vitals,
                                   std::set<std::string>* stopIfs) {
    mp_stopIfs = stopIfs;
    m_inputs.clear();
    m_hasInputList = false;
    m_in = in;
    m_out = out;
    m_mixFlag = mixFlag;
    // Errors are held instead of leaving at once, so that EndWriting can close the writer and
    // remove a partial file in each case.
    XError kept = GuardXError(__FILE__, __LINE__, [&] {
        if (!mp_profile) +XError("WM_iProfile_IS_NULL");
        if (file == nullptr) +XError("WM_fileLoc_IS_NULL");
        m_videoVitals = GetExportVideoVitals(trackGroup, vitals);
        ConfigureWriter(trackGroup, file);
        RunPreprocessingPasses(trackGroup, m_in, m_out);
        RunWritingPass(trackGroup, m_in, m_out);
        DisplayTherm(stx_func("Windows Media Export: Writing File"), m_frameCount + 1, m_frameCount,
                     true);
    });
    EndWriting(kept, file, stopIfs);
}

void WMExportImpl::EndWriting(const XError& kept, AFileLocator* file,
                              std::set<std::string>* stopIfs) {
    // A copy, because a failure to finish can add an error where there was none. An earlier error
    // is never replaced, as it is the cause worth reporting.
    XError error = kept;
    {
        StSetCurrentException current(kept);
        if (mp_writer) {
            Sleep(kEndWritingPause);
            const HRESULT ended = mp_writer->EndWriting();
            Sleep(kEndWritingPause);
            // The writer is released before the file is deleted below, since it could still hold
            // the file open.
            mp_writer.Reset();
            // A file the writer could not finish is no file.
            if (error.IsEmpty() && FAILED(ended)) error = XError("WM_EndWriting_FAILED");
        }
        mp_preprocessor.Reset();
        m_strategies.clear();
        m_inputs.clear();
        m_hasInputList = false;
    }
    if (error.IsEmpty()) return;
    // Reached only with an error, aborts included, so a partial file does not remain. The guard
    // keeps a failed deletion from hiding the first error.
    if (file != nullptr) {
        XError removal = GuardXError(__FILE__, __LINE__, [&] {
            if (file->Exists()) file->Delete();
        });
        (void)removal;  // logged; the export's own error is the one reported
    }
    // This error is raised even without a stop list, so the caller can react to it. An abort in
    // that mode ends quietly, because its dialog, if there was one, has already been shown.
    if (error.FindCode("AUDIO_EXPORT_CANNOT_PROCEED")) xraisexerror(error);
    if (error.FindCode("BASE_USER_ABORT")) {
        if (stopIfs != nullptr) xraisexerror(error);
        return;
    }
    if (stopIfs != nullptr) xraisexerror(error);
    const std::string text = ExpandTopLevel(error);
    UIdialog(text.c_str(), stx_func("OK"), 1, 0, nullptr, true, kSourceFile);
}

// --- samples ------------------------------------------------------------------------------------

void WMExportImpl::WriteSample(const char* data, uint32_t size, const int32_t* inputs,
                               uint64_t time, bool isVideo) {
    // Declared outside the guard so that the last result code survives the raised error and can be
    // turned into text below.
    HRESULT failure = S_OK;
    XError kept = GuardXError(__FILE__, __LINE__, [&] {
        // Progress follows the last video time written: 4000000 / 400000 is frame 10. Audio blocks
        // therefore repeat the current frame.
        const int32_t current = m_frameDuration ? int32_t(m_videoTime / m_frameDuration) : 0;
        DisplayTherm(stx_func(mp_preprocessor ? "Windows Media Export: Preprocessing Pass."
                                              : "Windows Media Export: Writing File"),
                     current, m_frameCount, true);
        if (!mp_writer) +XError("WM_ipWMWriter_IS_NULL");
        if (!m_hasInputList) +XError("WM_wmInputArrayPtr_IS_NULL");
        WMPtr<INSSBuffer> sample;
        if (FAILED(failure = mp_writer->AllocateSample(size, sample.Out())))
            +XError("WM_ALLOCATE_SAMPLE_FAILED");
        BYTE* buffer = nullptr;
        DWORD length = 0;
        // The buffer must hold the whole block before it is copied. SetLength then marks how much
        // of it is used.
        if (FAILED(failure = sample->GetBufferAndLength(&buffer, &length)) || length < size)
            +XError("WM_GET_BUFFER_FAILED");
        if (size > 0) std::memcpy(buffer, data, size);
        if (FAILED(failure = sample->SetLength(size))) +XError("WM_GET_BUFFER_FAILED");
        if (isVideo && m_interlaced != 0) {
            WMPtr<INSSBuffer3> sample3;
            if (FAILED(failure = sample->QueryInterface(IID_INSSBuffer3, sample3.OutVoid())))
                +XError("INSSBuffer3_FAILED");
            const uint8_t contentType = 0xC0;
            if (FAILED(failure = sample3->SetProperty(WM_SampleExtensionGUID_ContentType,
                                                      &contentType, 1)))
                +XError("pNSSBuffer3->SetProperty_FAILED");
        }
        // One sample serves each input in the list, which ends at kWMInputListEnd. A null list
        // writes nothing but still advances the time below.
        for (const int32_t* i = inputs; i != nullptr && *i != kWMInputListEnd; ++i) {
            if (mp_preprocessor) {
                if (FAILED(failure =
                               mp_preprocessor->PreprocessSample(DWORD(*i), time, 0, sample.Get())))
                    +XError("WM_PreprocessSample_FAILED");
                continue;
            }
            failure = mp_writer->WriteSample(DWORD(*i), time, 0, sample.Get());
            // S_FALSE is a success code that FAILED lets through, so it is tested by name.
            if (FAILED(failure) || failure == S_FALSE) RaiseWriteSample(failure);
        }
        // The time moves on only after each input has accepted the sample.
        if (isVideo) {
            m_videoTime = time;
        } else {
            m_audioTime = time;
        }
    });
    if (kept.IsEmpty()) return;
    if (kept.FindCode("BASE_USER_ABORT") || mp_stopIfs != nullptr) xraisexerror(kept);
    // Both parts come from 256-byte buffers or a short fixed text, so with the separator they fit
    // in 600.
    char text[600];
    std::snprintf(text, sizeof text, "%s, %s", ExpandTopLevel(kept).c_str(),
                  SystemText(failure).c_str());
    UIdialog(text, stx_func("OK"), 1, 0, nullptr, true, kSourceFile);
    +XError("BASE_USER_ABORT");
}
