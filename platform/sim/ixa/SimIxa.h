#pragma once

// Inside the media-access stand-in: the shared state of its writers (scripts,
// call log, what their consumers received) and the makers of its objects.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qelsim/IxaWriter.h"
#include "sim/Kit.h"

namespace qelsim::ixasim {

struct WriterState {
    int32_t number = 0;
    IxaWriterScript script;  // its parameters change with SetParameter
    std::vector<std::string> xmlTexts;
    std::map<uint32_t, std::map<int32_t, IxaTrackRecord>> groups;
};

// The registry's lock guards every WriterState too.
std::mutex& Mutex();

// A new writer state with the next number.
std::shared_ptr<WriterState> NewWriterState(const IxaWriterScript& script);

// Counts a call of that kind and answers its forced result, if any: a failure
// scripted with FailIxaCallAt for this call, else the writer's constant
// result for the kind (writer may be null).
std::optional<int32_t> ForcedResult(const WriterState* writer, IxaCall call);
void Record(int32_t writer, IxaCall call, std::string detail, int32_t result);
// The same for a call that has a result of its own: forced or given, recorded.
int32_t Answer(WriterState* writer, IxaCall call, std::string detail, int32_t result);

detail::LiveCounter& LiveObjects();

// A container or volume writer, as the script says.
NUXPtr<IXA::IMediaWriter> NewWriter(std::shared_ptr<WriterState> state);
NUXPtr<IXA::IMediaContainerWriter> NewContainerWriter(std::shared_ptr<WriterState> state);
NUXPtr<IXA::IMediaVolumeWriter> NewVolumeWriter(std::shared_ptr<WriterState> state);
NUXPtr<IXA::ISampleConsumer> NewSampleConsumer(std::shared_ptr<WriterState> state, uint32_t group);

// The manager's side.
std::optional<IxaWriterScript> InstalledScript(const _nuxUID& writerUID);
NUXPtr<IXA::IMediaVolumeWriter> VolumeWriterOf(const AMobContainer* container);
// Whether the writer is one of the stand-in's and its script says it can
// replace a range of a file.
bool SupportsInplaceEdit(IXA::IMediaWriter* writer);
bool IsCommitted(const AComposition* composition, const _nuxUID& volumeId);

// Writes a track's file into the folder; answers its path.
std::string WriteTrackFile(const std::string& folder, uint32_t group, int32_t track,
                           const IxaTrackRecord& record);
// The header of a track's WAV file (one channel of PCM) with that many bytes of samples.
std::string WavHeaderOf(const IXA::SampleFormat& format, uint32_t dataBytes);
// The extension of a coded track's file, told by its first picture's bytes.
const char* CodedExtensionOf(const std::vector<uint8_t>& bytes);

// Whether the writer's parameters switch in-place edit on.
bool IsInplaceEdit(const IxaWriterScript& script);
// In-place edit: every track's writes replace the samples at their positions in
// the files that WriteTrackFile left in the folder. All files or none change;
// NUX_E_FAIL (and why) when a file is missing or its format, size or range does
// not take the samples.
int32_t ReplaceTrackRanges(const std::string& folder,
                           const std::map<uint32_t, std::map<int32_t, IxaTrackRecord>>& groups,
                           std::string* why);

}  // namespace qelsim::ixasim
