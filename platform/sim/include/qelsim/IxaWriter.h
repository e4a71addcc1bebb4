#pragma once

// Control of the media-access stand-in: the writer plug-ins that IXA_Manager
// makes (scripted per writer id, or per volume for volume writers), what
// reached them, and what their sample consumers received.
//
// Every call of a writer, its parameters-XML and image-consumer interfaces
// and its sample consumers is recorded in order. Results come from the
// writer's script (a constant result per call kind), or from FailIxaCallAt
// (the k-th call of a kind). A sample consumer keeps every track's samples in
// memory; with a media folder in the script it also writes each track's file
// when the track is cleaned up:
//   video: "g<group>_t<track>.<ext>": the coded pictures one after the other
//          (".m2v", ".h264", ".dv", ".dnxhd" as their first bytes say, else ".bin"), or
//          the uncompressed pictures as rawvideo in a NUT file (".nut"; BGRA and
//          R888 at 8 or 10 bits, Y422 at 8 bits; other pictures one after the
//          other in ".raw");
//   audio: "g<group>_t<track>.wav": one channel of PCM;
//   data:  "g<group>_t<track>.anc": each packet as a 32-bit big-endian length
//          and its bytes.
// With the writer parameter {B140695C-6D02-4C55-B81B-F9ECE3FCBE31} set true
// (in-place edit) the consumers write no files: EndWrite puts every sample
// received at its position into the files of the same names that a writeback
// left: the samples of a WAV file, the pictures of a stream of constant-size
// coded pictures (VC-3, DV; ".dnxhd" for VC-3), the packets of an ANC file
// (not raw pictures). A missing file or one whose sound, coding or length does
// not take the samples fails EndWrite (NUX_E_FAIL, the reason in the call's
// detail) and no file changes.
// Reset before every test: no scripts, empty logs and records.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ixa/IXAMediaWriter.h"
#include "ixa/IXASampleConsumer.h"
#include "nux/NUXPtr.h"

class ABin;
class AComposition;
class AMobContainer;

namespace qelsim {

enum class IxaCall {
    CreateWriter,  // IXA_Manager::CreateMediaContainerWriter, GetMediaVolumeWriter
    QueryInterface,
    BeginWrite,
    GetParameter,
    SetParameter,
    GetSampleConsumer,
    EndWrite,
    AbortWrite,
    GetWriterCapabilities,
    SetContainerPath,
    AddAAFClips,
    GetVolumeCapabilities,
    AddAAFSequences,
    AddFullAAFSequences,
    SetValues,       // IParametersXML
    GetImageFormat,  // IUncompressedImageConsumer
    Setup,           // ISampleConsumer
    Cleanup,
    WriteSamples,
    // Engine functions around the writers.
    PushVolumeParams,
    PopVolumeParams,
    SyncVolumeBin,
    SetupEfficientWriteSize,
    RemoveCHFromCache,
};
const char* IxaCallName(IxaCall call);

struct IxaImageFormat {
    uint32_t pixelFormat = 0;
    uint32_t chromaSubSampling = 0;
    uint32_t componentType = 0;
    uint32_t componentRangeType = 0;
    uint32_t colorSpace = 0;
    uint32_t temporalFieldOrder = 0;
    uint32_t frameBufferLayout = 0;
    uint32_t bufferLineOrientation = 0;
};

struct IxaParameter {
    _nuxUID typeId;
    std::vector<uint8_t> data;  // layouts of nux/INUXValue.h (qelsim::NuxUInt32Bytes, ...)
};

struct UIDOrder {
    bool operator()(const _nuxUID& a, const _nuxUID& b) const;
};

struct IxaWriterScript {
    bool volume = false;  // a volume writer (else a container writer)
    uint32_t writerCapabilities = 0;
    uint32_t volumeCapabilities = 0;
    bool supportsInplaceEdit = false;
    bool hasParametersXML = true;
    bool hasImageConsumer = false;
    IxaImageFormat imageFormat;
    // What GetParameter answers; SetParameter stores into the same table. A
    // parameter not in it: GetParameter answers NUX_E_FAIL.
    std::map<_nuxUID, IxaParameter, UIDOrder> parameters;
    // The path that SetContainerPath leaves in the string (none: unchanged).
    std::optional<std::u16string> rewrittenPath;
    // A constant result per call kind (the call does nothing else when it is
    // negative). Unlisted calls succeed. A sample consumer refuses a write to,
    // or a clean-up of, a track that is not set up (0x8000FFFF).
    std::map<IxaCall, int32_t> results;
    // Where the sample consumers write the tracks' files (none: memory only).
    std::string mediaFolder;
};

// The writer plug-in writerUID is installed with this script: every
// CreateMediaContainerWriter of it makes a new writer.
void InstallIxaWriter(const _nuxUID& writerUID, const IxaWriterScript& script);
// The volume of the bin's mob container has a volume writer with this script
// (one writer per container, made at its first GetMediaVolumeWriter).
void InstallIxaVolumeWriter(const AMobContainer* container, IxaWriterScript script);
// The same for the volume of a bin: every mob container of the bin reaches
// the one writer.
void InstallIxaVolumeWriter(const ABin* bin, IxaWriterScript script);
// A writer made directly (a test that needs no manager); its number in *number.
NUXPtr<IXA::IMediaWriter> MakeIxaWriter(const IxaWriterScript& script, int32_t* number = nullptr);

// The k-th call (1-based, counted over every writer since the reset) of that
// kind from now on answers result; a negative result also keeps the call from
// doing anything else. CreateWriter: the manager answers null. (The fault
// plan's "ixa" and IxaCallName, from now.)
void FailIxaCallAt(IxaCall call, uint32_t k, int32_t result);

// IXA_Manager::GetIsMobCommittedInSpecificWritebackVolume answers true.
void SetIxaMobCommitted(const AComposition* composition, const _nuxUID& volumeId);

struct IxaCallRecord {
    int32_t writer;  // the writer's number (from 1, in order of making); 0: none
    IxaCall call;
    std::string detail;  // the arguments as text ("group 0", "track 3", a UID, a path)
    int32_t result;
};
std::vector<IxaCallRecord> IxaCalls();
// The calls of one kind (or of one writer), in order.
std::vector<IxaCallRecord> IxaCallsOf(IxaCall call);
std::vector<IxaCallRecord> IxaCallsOfWriter(int32_t writer);
// Writers made since the reset, and how many of them (and of their sample
// consumers) are still alive.
int32_t IxaWritersMade();
int32_t IxaLiveObjects();

// The current parameters of a writer (as its SetParameter left them).
std::map<_nuxUID, IxaParameter, UIDOrder> IxaWriterParameters(int32_t writer);
// The texts that reached SetValues, UTF-8.
std::vector<std::string> IxaParametersXMLTexts(int32_t writer);

struct IxaSampleWrite {
    int64_t position;
    uint32_t count;
    size_t offset;  // of its bytes in IxaTrackRecord::bytes
    uint32_t size;
};

struct IxaTrackRecord {
    IXA::SampleFormat format;  // of the first write
    int32_t setups = 0;
    int32_t cleanups = 0;
    std::vector<IxaSampleWrite> writes;
    std::vector<uint8_t> bytes;  // every write's bytes, one after the other
    std::string file;            // the track's file, once written
    int64_t SampleCount() const;
};

// What the sample consumer of a writer's track group received, by track index.
std::map<int32_t, IxaTrackRecord> IxaConsumerTracks(int32_t writer, uint32_t group);

}  // namespace qelsim
