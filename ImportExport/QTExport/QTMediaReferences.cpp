/*
 * Adds the sound and pictures of media files to a QuickTime movie by reference: the export manager
 * gets a data reference to the file, then the offsets, sizes and times of its samples. Both
 * writers turn a locator into a path, register it and pass the resulting index on with the
 * samples. Sound goes over as one sample range, pictures frame by frame through a sample table
 * that also covers neighbouring frames which reordered material needs. A missing locator or file
 * makes a writer return false, while bad values and failed calls raise errors.
 */
#include "ImportExport/QTExport/QTMediaReferences.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/Assert.h"
#include "core/Console.h"
#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/AComponent.h"
#include "engine/AComposition.h"
#include "engine/CompressionManagerQuery.h"
#include "engine/DIDDescriptor.h"
#include "engine/DIDReader.h"
#include "engine/IExportSetting.h"
#include "engine/VCImageSize.h"
#include "engine/VCInfo.h"
#include "kov/KOVWrapper.h"
#include "nux/INUXString.h"
#include "qtwrapper/QTGeneralUtils.h"
#include "win/System.h"

#include "ImportExport/QTExport/QTExportUtils.h"
#include "ImportExport/QTExport/QTRefPaths.h"
#include "ImportExport/QTExport/QTReferenceTracks.h"
#include "ImportExport/common/ExportCommon.h"
#include "base/ErrorBoundary.h"

// The unary plus raises the error. It binds less tightly than the member calls, so all four
// parameters are attached before it acts. As the function is declared noreturn, it must never come
// back to its caller.
[[noreturn]] void RaiseReferenceInvalidValue(const char* method, const char* name, int64_t value) {
    +XError("CORE_INVALID_VALUE")
         .AddParam("str className", "QTCompExport")
         .AddParam("str methodName", method)
         .AddParam("str valName", name)
         .AddParam("int64 val", value);
}

namespace {

using QTWrapper::IQTExportManager;

// The rate 1.0 in 16.16 fixed point. Pictures report it unchanged, sound scales it by sample rate
// over time scale.
constexpr int32_t kRate1 = 0x10000;
constexpr uint32_t kMXFWrapper = FourCC("MXF1");

[[noreturn]] void RaiseInvalid(const char* method, const char* name, int64_t value) {
    RaiseReferenceInvalidValue(method, name, value);
}

// A 64-bit time narrowed to the 32 bits of an interface, never cut.
int32_t Narrow(int64_t value, const char* method, const char* name) {
    // Both limits themselves pass: 2147483647 is returned, 2147483648 raises.
    if (value < INT32_MIN || value > INT32_MAX) RaiseInvalid(method, name, value);
    return static_cast<int32_t>(value);
}

// A wrapper result: nonzero raises the text, translated or as it is.
void Check(int32_t result, const char* text, bool translated) {
    // Positive results count as failures too, so a call that returns something useful above zero
    // must not be passed here directly.
    if (result != 0) +XError(translated ? stx_func(text) : text);
}


// The data reference of the file at the reference path, its index.
int16_t AddDataRef(INUXComponentFactory* factory, IQTExportManager& manager, const char16_t* path,
                   const char16_t* localPath, int32_t trackID) {
    const NUXPtr<INUXString> pathText = NewPathString(factory, path);
    const NUXPtr<INUXString> localText = NewPathString(factory, localPath);
    int16_t index = 0;
    // The index is filled in by this call and ties the samples added later to this file.
    if (manager.AddMediaDataRef(pathText.Get(), localText.Get(), trackID, &index) != 0) {
        +XError("ADD_MEDIA_DATA_REF_FAILED");
    }
    return index;
}

// The data reference's path and local path for the locator; the local path is
// the path itself when no network path was made. False when the file does not
// exist.
bool ReferencePaths(ALocator* locator, bool makeNetwork, bool allowShare,
                    char16_t (&path)[kRefPathUnits], char16_t (&localPath)[kRefPathUnits]) {
    if (!MakeNetworkReferencePathW(locator, makeNetwork, allowShare, path, localPath)) {
        return false;
    }
    // copy writes no terminator and leaves the last unit alone, so the string ends only because
    // the array was zero before. Both callers zero-fill their arrays for this reason, and a new
    // caller must do the same.
    if (localPath[0] == 0) std::u16string(path).copy(localPath, kRefPathUnits - 1);
    return true;
}

// Sample flags of a frame of the frame index.
int32_t FrameFlags(const AFileMapper& mapper, int64_t entry) {
    // The frame index is used without a null check. The caller asks for flags only when the mapper
    // is indexed and has a frame index, and passes 0 otherwise.
    switch (mapper.GetFrameIndex()->GetPictureType(entry)) {
        case kPictureTypeIntra: {
            const auto* longGop = dynamic_cast<const ALongGOPFileMapper*>(&mapper);
            FTL_ASSERT((longGop) != 0);
            // Only a long GOP mapper can tell open from closed intra frames, so an intra frame
            // from another kind of mapper raises. The other picture types do not need the cast.
            if (longGop == nullptr) RaiseInvalid("WriteVideoFileMobToMedia", "mapper", entry);
            return longGop->IsOpenIntra(entry) == 1 ? 0x60010001 : 0x60000000;
        }
        case kPictureTypePredicted:
            return 0x40000001;
        case kPictureTypeBidirectional:
            return 0x08000001;
        default:
            return 0;
    }
}

// Owns a reader that is released through Dispose rather than delete. It lives in
// WriteVideoFileMobToMedia, outside the guarded body, so the reader is still reachable after an
// error in WriteFrames.
struct Reader {
    DIDReader* reader = nullptr;
    ~Reader() {
        if (reader) reader->Dispose();
    }
};

// The inputs of one video write. The pointers are borrowed: the calling function holds the manager
// for as long as WriteFrames runs.
struct VideoWrite {
    INUXComponentFactory* factory;
    IQTExportManager* manager;
    AComposition* inFileMob;
    _TrackLabel_t label;
    int32_t trackID;
    int32_t position;
    int32_t frameCount;
    int32_t timeScale;
    bool networkReferences;
    bool allowShareCreation;
    int16_t aspect;
    AFileLocator* locator;
};

// Totals in movie time units, kept in 64 bits and narrowed only when they are handed to the
// caller. The written flag is set last, so it stands for a complete sample table.
struct VideoResult {
    bool written = false;
    videoVitals_t vitals;
    int64_t firstFrameOffset = 0;
    int64_t addedTime = 0;
    int64_t mediaDuration = 0;
};

// Steps 3 to 14: the image description and the sample table.
void WriteFrames(const VideoWrite& w, AMediaDesc* mediaDesc, int16_t dataRef, Reader& owner,
                 VideoResult& out) {
    auto* fileLocator = dynamic_cast<AFileLocator*>(mediaDesc->GetLocator());
    FTL_ASSERT(fileLocator != NULL);
    // The test after each assert does not rely on it: a null pointer ends in a raised error even
    // where the assert lets execution go on.
    if (fileLocator == nullptr) RaiseInvalid("WriteVideoFileMobToMedia", "fileLocator", 0);
    StreamForMapperCreator creator(fileLocator, w.inFileMob, w.label);
    const std::unique_ptr<AStream> fileStream(
        OpenFileStream(fileLocator, 0, w.label, w.inFileMob, w.label, 1, nullptr, false));
    FTL_ASSERT(fileStream != NULL);
    if (!fileStream) RaiseInvalid("WriteVideoFileMobToMedia", "fileStream", 0);
    auto* fileDesc = dynamic_cast<DIDDescriptor*>(mediaDesc);
    FTL_ASSERT(fileDesc != NULL);
    if (fileDesc == nullptr) RaiseInvalid("WriteVideoFileMobToMedia", "fileDesc", 0);
    const bool frameWise = fileDesc->IsFrameWise();
    int64_t frameStartOffset = fileDesc->GetFrameStartOffset();
    out.vitals = fileDesc->GetVideoVitals();

    // The reader goes straight into its owner, so each raise from here on still leads to its
    // disposal.
    owner.reader = DIDReader::New(w.inFileMob, fileStream.get(), w.label, nullptr,
                                  w.inFileMob->GetExactEditRate(), &creator, false);
    DIDReader* src = owner.reader;
    FTL_ASSERT(src != NULL);
    if (src == nullptr) RaiseInvalid("WriteVideoFileMobToMedia", "src", 0);
    AFileMapper* fileMapper = src->GetFileMapper();
    FTL_ASSERT(fileMapper != NULL);
    if (fileMapper == nullptr) RaiseInvalid("WriteVideoFileMobToMedia", "fileMapper", 0);

    // Working copies. The compression and format may be replaced further down, while the vitals
    // returned to the caller keep the values of the file.
    uint32_t compression = out.vitals.compressionId;
    videoFormat_t videoFormat = out.vitals.videoFormat;
    IExportSetting* setting = GetCachedExportSetting();
    const bool codecKind = setting != nullptr && setting->GetQuickTimeCodecKind();
    uint32_t fourChar = 0;
    QuickTimeCodecType_t codecType = kQTCodecType1;
    // The setting only states which codec type is preferred, with type 1 as the default when there
    // is no setting. The type that comes back in codecType decides what is done below.
    if (!CompressionManagerQuery::vcMapToQuickTimeFourChar(
            compression, videoFormat, codecKind ? kQTCodecType2 : kQTCodecType1,
            kQTFourCharContextReference, &fourChar, &codecType)) {
        +XError(
            stx_func("Unable to determine which QuickTime codecs are required to reference "
                     "export media."));
    }
    const bool makerCodec = codecType == kQTCodecType2;
    if (src->GetAttribute(kReaderCompressionAttribute) == kMXFWrapper &&
        vcGetBitsPerComponent(compression, videoFormat, 0, 0) == 8) {
        // This must come before the sample loop, which adds the frame start offset to each
        // position and, without an index, also takes it off the size.
        frameStartOffset = 0;
    }

    int16_t width = 0, height = 0, storedWidth = 0, storedHeight = 0;
    int32_t displayValue = 0;
    vcDisplaySize(compression, videoFormat, &width, &height, nullptr, &displayValue, nullptr);
    // Takes the height by pointer and may change it, so it has to run after the four-character
    // code is known and before the height is handed to the manager.
    QTGeneralUtils::CheckAndOverrideDVHeight(fourChar, &height);
    vcCorrectedStoredSize(compression, videoFormat, &storedWidth, &storedHeight);
    // The stored height is multiplied by the number of fields: 540 lines with two fields become
    // 1080.
    storedHeight = static_cast<int16_t>(storedHeight * vcNumFields(compression));

    const KOVWrapper::DynamicCompression dynamic(compression);
    bool isDynamic = KOVWrapper::IsVCIDDynamic(compression) && dynamic.IsValid();
    // Remembers that the dynamic description was valid, because isDynamic is cleared when a fixed
    // compression takes its place.
    const bool validDynamic = isDynamic;
    if (isDynamic) {
        // A dynamic compression with a fixed counterpart is treated as that one from here on: it
        // takes the branch for fixed formats when the image is described, and a format of Other is
        // inferred anew from the new compression and the stored height.
        if (const uint32_t hexor = HexorCompressionFromDynamic(dynamic); hexor != 0) {
            compression = hexor;
            isDynamic = false;
            if (videoFormat == kVideoFormat_Other)
                videoFormat = vcInferVideoFormat(compression, storedHeight, 0);
        }
    }
    bool progressive = vcProgressive(compression) != 0;
    int16_t fieldCount = static_cast<int16_t>(vcNumFields(compression));
    const int32_t formatCode = VideoFormatCode(videoFormat);
    // If the format is still Other, scan type and field count come from the dynamic description,
    // even when the compression was swapped above. Otherwise the values looked up for the
    // compression stand.
    if (videoFormat == kVideoFormat_Other && validDynamic) {
        progressive = dynamic.GetProgressive() == 1;
        fieldCount = static_cast<int16_t>(dynamic.GetNumFields());
    }
    const bool is4x3 = Is4x3Aspect(w.aspect, compression);
    const bool keepLevels = setting != nullptr && setting->KeepsVideoLevels();
    IQTExportManager& m = *w.manager;
    Check(
        m.SetupVideoDataSource(0, makerCodec ? compression : 0, 2, fourChar, formatCode, makerCodec,
                               keepLevels, progressive, width, height, displayValue, storedWidth,
                               storedHeight, dataRef, fieldCount, 24, 768, 768, 0, is4x3),
        "QTWCreateImageDescription failed.", true);
    int32_t described = 0;
    if (isDynamic) {
        uint16_t familyProfile = 0, dynamicFields = 0, colourSpaceCode = 0;
        uint32_t bitDepthCode = 0, chromaCode = 0;
        GetDynamicCompressionInfo(&compression, &familyProfile, &dynamicFields, &bitDepthCode,
                                  &colourSpaceCode, &chromaCode);
        described = m.CreateImageDescription(fourChar, width, height,
                                             static_cast<int16_t>(dynamicFields), displayValue,
                                             formatCode, keepLevels, progressive, familyProfile,
                                             chromaCode, bitDepthCode, colourSpaceCode, 0, 0, 0);
        // A negative result skips the atoms and is raised by the check below. Zero or more counts
        // as success here and is replaced by the result of adding the atoms, so a positive value
        // does not reach that check.
        if (described >= 0) {
            std::string colour, bounds;
            GetColorSpaceXmlDescription(mediaDesc, colour);
            GetBoundsXmlDescription(mediaDesc, bounds);
            described =
                m.AddImageDescriptionAtoms(colour.c_str(), static_cast<int32_t>(colour.size()),
                                           bounds.c_str(), static_cast<int32_t>(bounds.size()));
        }
    } else {
        described = m.CreateVideoFormatImageDescription(fourChar, width, height, fieldCount,
                                                        displayValue, formatCode, keepLevels,
                                                        progressive, compression, is4x3);
    }
    Check(described, "QTWUpdateAtoms failed.", true);

    const int32_t frameDuration = TargetUnitsToMovieTime(w.timeScale);
    // The length of one frame in movie time. It multiplies every offset and total below, so zero
    // or less cannot be used.
    if (frameDuration <= 0)
        RaiseInvalid("WriteVideoFileMobToMedia", "frameDuration", frameDuration);
    Check(m.CreateSampleTable(w.timeScale), "QTSampleTableCreateMutable failed.", true);

    // The sample table: the frames of the file that the range needs.
    const bool indexed = fileMapper->HasFrameIndex() && !fileMapper->MapsSamplesOnly();
    // An indexed mapper is addressed with two entries per frame, so frame 7 is entry 14, and
    // reorder and display values are divided by two to get back to frames.
    const int64_t factor = indexed ? 2 : 1;
    // Frame-wise media is looked up at entry 0 whichever frame is asked for.
    auto entry = [&](int64_t i) { return frameWise ? 0 : i * factor; };
    const AFrameIndex* frameIndex = fileMapper->GetFrameIndex();
    const int64_t position = w.position;
    // Finds how many frames before the wanted one the table must start. Take position 10 in an
    // indexed file: entry 20 has a reorder of 4, so lead is 2. Entry 24, for frame 12, has a
    // display value of 8, and 8 / 2 - 2 gives a shift of 2. Without a frame index the shift is 0.
    const int64_t lead = fileMapper->GetReorder(entry(position)) / factor;
    const int64_t shift =
        frameIndex ? frameIndex->GetDisplayValue(entry(lead + position)) / factor - lead : 0;
    // An indexed file that needs no earlier frames gets one extra frame of time at the front
    // instead, filled by adding the first sample twice. With a frame duration of 100, a shift of 2
    // gives an offset of 200, a shift of 0 gives 100, and a file that is not indexed and has no
    // shift gives 0.
    const int64_t extra = shift == 0 && indexed ? frameDuration : 0;
    out.firstFrameOffset = shift * frameDuration + extra;
    const int64_t first = position - shift;
    int64_t end = position + w.frameCount;
    // The last frame may depend on frames stored after it. For frames 10 to 14, end is 15, and a
    // reorder of 4 on frame 14 moves it to 17 in an indexed file.
    if (const int64_t tail = fileMapper->GetReorder(entry(end - 1)) / factor; tail > 0) end += tail;
    // The shift can reach back past the start of the file, as with position 1 and a shift of 2.
    // There is no such frame to reference, so this raises.
    if (first < 0) RaiseInvalid("WriteVideoFileMobToMedia", "first", first);

    int64_t added = 0;
    for (int64_t i = first; i < end; ++i) {
        int64_t offset = 0;
        int64_t size = 0;
        if (indexed) {
            offset = fileMapper->GetOffset(entry(i)) + frameStartOffset;
            size = frameIndex ? frameIndex->GetSize(frameWise ? 0 : i) : 0;
        } else {
            offset = src->GetPhysicalFileSampleOffset(frameWise ? 0 : i) + frameStartOffset;
            // The bytes skipped at the front are taken off the size, so the sample still ends at
            // the same place: offset 10000 and size 50000 with a start offset of 100 become 10100
            // and 49900, both ending at 60000.
            size = fileMapper->GetSampleSize(frameWise ? 0 : i, 1) - frameStartOffset;
        }
        // Offset 0 is valid, size 0 is not. An indexed mapper without a frame index yields size 0
        // above and therefore stops here.
        if (offset < 0 || size <= 0) RaiseInvalid("WriteVideoFileMobToMedia", "sample", i);
        const int32_t sampleSize = Narrow(size, "WriteVideoFileMobToMedia", "size");
        m.NoteNextSample(-1, sampleSize, 1);
        const int64_t frames = fileMapper->GetDiskToDisplayOffset(entry(i));
        const int64_t displayOffset = frames * frameDuration;
        char line[96];
        std::snprintf(line, sizeof line, "CalcDiskToDisplayOffset %lld\n",
                      static_cast<long long>(frames));
        dprintf1("%s", line);
        std::snprintf(line, sizeof line, "CalcDiskToDisplayOffset time %8.6lfs\n",
                      double(displayOffset) / w.timeScale);
        dprintf1("%s", line);
        const int32_t flags = indexed && frameIndex ? FrameFlags(*fileMapper, entry(i)) : 0;
        // Fills the extra time announced in firstFrameOffset. The same bytes are referenced twice
        // and both samples are counted, so offset and total stay in step.
        if (i == first && extra > 0) {
            Check(m.AddSampleReferencesToTable(offset, sampleSize, static_cast<int32_t>(extra),
                                               displayOffset, flags),
                  "QTWAddSampleReferencesToTable failed.", true);
            ++added;
        }
        Check(m.AddSampleReferencesToTable(offset, sampleSize, frameDuration, displayOffset, flags),
              "QTWAddSampleReferencesToTable failed.", true);
        ++added;
    }
    Check(m.EndSampleTable(w.trackID), "QTWEndSampleTable failed.", true);
    m.DisposeVideoSource();
    // The added time covers every sample in the table, the media duration only the frames asked
    // for. With a frame duration of 100, five frames and a shift of 2, seven samples give 700
    // added, 500 of media and an offset of 200. Frames added at the tail raise only the first
    // figure.
    out.addedTime = frameDuration * added;
    out.mediaDuration = int64_t(frameDuration) * w.frameCount;
    out.written = true;
}

}  // namespace

// Failures here are thrown as plain result codes, not as XError. A null factory and a creation
// that succeeds without delivering an object give the same code.
NUXPtr<INUXString> NewPathString(INUXComponentFactory* factory, const char16_t* path) {
    if (factory == nullptr) throw NUX_E_NULLOBJECT;
    NUXPtr<INUXString> text;
    const int32_t made =
        factory->CreateComponent(CLSID_NUXString, nullptr, IID_INUXString, text.OutVoid());
    if (made != 0) throw made;
    if (!text) throw NUX_E_NULLOBJECT;
    const std::u16string value(path);
    // The length passed includes the terminator, so a path of 4 units is set with 5.
    text->SetText(NUXStringEncoding_UTF16, path, static_cast<uint32_t>(value.size() + 1));
    return text;
}

// Converts edit units to the nearest whole sample, with the half added away from zero because the
// cast cuts towards zero. One unit at 29.97 and 48000 Hz is 1601.6 samples; adding 0.5 gives
// 1602.1 and so 1602, and minus one unit gives -1602.
int32_t EditUnitsToAudioSamples(int32_t editUnits, ExactEditRate_t editRate, double audioRate) {
    double rate = EditRateFromExactEditRate(editRate);
    // These three rates are replaced by fixed decimal values, so sample counts do not depend on
    // how the general conversion rounds them.
    if (EqualExactEditRate(editRate, ER_29_97)) {
        rate = 29.97003;
    } else if (EqualExactEditRate(editRate, ER_23_976)) {
        rate = 23.976024;
    } else if (EqualExactEditRate(editRate, ER_59_940)) {
        rate = 59.940006;
    }
    // Written as a negation so that a rate that is not a number is refused along with zero and
    // negative ones.
    if (!(rate > 0)) RaiseInvalid("EditUnitsToAudioSamples", "editRate", editRate.count);
    const double samples = editUnits * audioRate / rate + (editUnits < 0 ? -0.49999999 : 0.5);
    // The limits lie one beyond the 32-bit range because the cast drops the fraction: 2147483647.9
    // still fits. A value outside would make the cast undefined.
    if (!(samples > double(INT32_MIN) - 1 && samples < double(INT32_MAX) + 1)) {
        RaiseInvalid("EditUnitsToAudioSamples", "editUnits", editUnits);
    }
    return static_cast<int32_t>(samples);
}

// References one range of a sound file. Position and length are in the component's edit units,
// while the sample rate comes from the file. Null objects the function cannot work without raise
// or throw; samplesWritten and rate may be null.
bool WriteAudioFileMobToMedia(INUXComponentFactory* factory, NUXPtr<IQTExportManager> manager,
                              AComposition* inFileMob, AComponent* component, _TrackLabel_t,
                              ReferenceTrackRecord* record, int32_t position, int32_t length,
                              int32_t timeScale, int32_t* samplesWritten, int32_t* rate,
                              bool networkReferences, bool allowShareCreation) {
    NUXPtr<IQTExportManager> held = std::move(manager);
    FTL_ASSERT(inFileMob != NULL);
    if (inFileMob == nullptr) RaiseInvalid("WriteAudioFileMobToMedia", "inFileMob", 0);
    AMediaDesc* mediaDesc = inFileMob->GetMediaDesc();
    FTL_ASSERT(mediaDesc != NULL);
    if (mediaDesc == nullptr) RaiseInvalid("WriteAudioFileMobToMedia", "mediaDesc", 0);
    auto* fileDesc = dynamic_cast<AudioMediaDesc*>(mediaDesc);
    FTL_ASSERT(fileDesc != NULL);
    if (fileDesc == nullptr) RaiseInvalid("WriteAudioFileMobToMedia", "fileDesc", 0);
    if (!held || record == nullptr || component == nullptr) throw NUX_E_NULLOBJECT;
    if (timeScale <= 0) RaiseInvalid("WriteAudioFileMobToMedia", "timeScale", timeScale);

    const int32_t sampleRate = fileDesc->GetAudioVitals().sampleRate;
    // The file's sample rate relative to the time scale in 16.16 fixed point: 48000 over 48000
    // gives 65536, 44100 over 48000 gives 60211.
    if (rate) *rate = MulDiv(sampleRate, kRate1, timeScale);
    const ExactEditRate_t editRate = component->GetExactEditRate();
    const int32_t start = EditUnitsToAudioSamples(position, editRate, sampleRate);
    const int32_t count = EditUnitsToAudioSamples(length, editRate, sampleRate);
    if (start < 0 || count < 0) RaiseInvalid("WriteAudioFileMobToMedia", "position", position);
    // The count and the rate are set before the file is looked up, so the caller receives them
    // even when false is returned.
    if (samplesWritten) *samplesWritten = count;

    char16_t path[kRefPathUnits] = {};
    char16_t localPath[kRefPathUnits] = {};
    if (mediaDesc->GetLocator() == nullptr ||
        !ReferencePaths(mediaDesc->GetLocator(), networkReferences, allowShareCreation, path,
                        localPath)) {
        return false;
    }
    const int16_t dataRef = AddDataRef(factory, *held, path, localPath, record->trackID);

    const int32_t bits = fileDesc->GetBitsPerSample();
    const bool littleEndian = fileDesc->IsLittleEndian(0);
    int64_t dataOffset = 0;
    // The data offset is passed on for these three descriptor types only; for others the list
    // starts with offset 0.
    if (dynamic_cast<AIFCDescriptor*>(mediaDesc) || dynamic_cast<WAVEDescriptor*>(mediaDesc) ||
        dynamic_cast<PCMAudioDescriptor*>(mediaDesc)) {
        dataOffset = fileDesc->GetDataOffset();
    }
    if (held->StartAudioSamplesRefList(record->trackID, timeScale, bits, fileDesc->GetNumChannels(),
                                       littleEndian, dataRef, start, count, dataOffset) != 0) {
        +XError("START_AUDIO_SAMPLES_REF_LIST_FAILED");
    }
    // The record is completed only after the manager has accepted the samples, so a failure or a
    // missing file leaves these two fields as they were.
    record->sampleFourChar = GetAudioSampleFourChar(static_cast<int16_t>(bits), littleEndian);
    record->littleEndian = littleEndian;
    return true;
}

// Runs the whole write under a guard and sets the outputs only after it has succeeded, each of
// them optional. When false is returned, none of them has been touched.
bool WriteVideoFileMobToMedia(INUXComponentFactory* factory, NUXPtr<IQTExportManager> manager,
                              AComposition* inFileMob, _TrackLabel_t label, int32_t trackID,
                              int32_t position, int32_t frameCount, int32_t timeScale,
                              int32_t* addedTime, int32_t* rate, bool networkReferences,
                              bool allowShareCreation, videoVitals_t* vitals,
                              int32_t* firstFrameOffset, int32_t* mediaDuration, int16_t aspect,
                              AFileLocator* locator) {
    NUXPtr<IQTExportManager> held = std::move(manager);
    const auto started = std::chrono::steady_clock::now();
    Reader reader;
    VideoResult result;
    auto body = [&] {
        FTL_ASSERT(inFileMob != NULL);
        if (inFileMob == nullptr) RaiseInvalid("WriteVideoFileMobToMedia", "inFileMob", 0);
        AMediaDesc* mediaDesc = inFileMob->GetMediaDesc();
        FTL_ASSERT(mediaDesc != NULL);
        if (mediaDesc == nullptr) RaiseInvalid("WriteVideoFileMobToMedia", "mediaDesc", 0);
        if (!held) throw NUX_E_NULLOBJECT;
        if (position < 0 || frameCount < 0 || timeScale <= 0) {
            RaiseInvalid("WriteVideoFileMobToMedia", position < 0 ? "position" : "frameCount",
                         position < 0 ? position : frameCount);
        }
        // A locator passed in replaces only the path written to the movie. The offsets and sizes
        // are still read from the file mob's own file, which is why its own locator must exist as
        // well.
        ALocator* referenced = locator != nullptr ? locator : mediaDesc->GetLocator();
        char16_t path[kRefPathUnits] = {};
        char16_t localPath[kRefPathUnits] = {};
        if (mediaDesc->GetLocator() == nullptr ||
            !ReferencePaths(referenced, networkReferences, allowShareCreation, path, localPath)) {
            // Leaves only the body. The result stays unwritten, which becomes the false return
            // below.
            return;
        }
        const int16_t dataRef = AddDataRef(factory, *held, path, localPath, trackID);
        const VideoWrite w{factory,           held.Get(),         inFileMob,  label,
                           trackID,           position,           frameCount, timeScale,
                           networkReferences, allowShareCreation, aspect,     locator};
        WriteFrames(w, mediaDesc, dataRef, reader, result);
    };
    const XError kept = QEL_GUARD(body);
    if (!kept.IsEmpty()) {
        if (reader.reader) {
            reader.reader->Dispose();
            // Cleared because the owner's destructor runs when the error is raised again and would
            // otherwise dispose the reader a second time.
            reader.reader = nullptr;
        }
        xraisexerror(kept);
    }
    if (!result.written) return false;
    if (vitals) *vitals = result.vitals;
    if (rate) *rate = kRate1;
    // The totals may exceed 32 bits on long material, and this raises rather than returning a cut
    // value. By then the sample table has already been ended.
    if (addedTime) *addedTime = Narrow(result.addedTime, "WriteVideoFileMobToMedia", "addedTime");
    if (mediaDuration) {
        *mediaDuration = Narrow(result.mediaDuration, "WriteVideoFileMobToMedia", "mediaDuration");
    }
    if (firstFrameOffset) {
        *firstFrameOffset =
            Narrow(result.firstFrameOffset, "WriteVideoFileMobToMedia", "firstFrameOffset");
    }
    char line[80];
    std::snprintf(
        line, sizeof line, "WriteVideoFileMobToMedia total %8.6lfs\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    dprintf1("%s", line);
    return true;
}
