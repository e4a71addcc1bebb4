// The scriptable writer plug-in: a container or volume writer that records
// every call, answers from its script, and whose sample consumers keep what
// they receive per track.

#include <atomic>
#include <cstring>
#include <tuple>
#include <utility>

#include "ixa/SimIxa.h"
#include "sim/StandInObject.h"
#include "qelsim/Nux.h"

namespace qelsim::ixasim {
namespace {

// Plays a writer plug-in from a script held in a shared WriterState. The writers and the sample
// consumers they hand out work on the same state, so what a consumer records is there when the
// writer ends the write. Scripted calls go through WriterCalls, which asks for a forced result,
// runs the call's action unless that result is a failure, and passes the outcome to Answer.
// Samples gather per group and track between Setup and Cleanup. Cleanup then writes the track's
// file, except for an in-place edit, where EndWrite hands all groups to ReplaceTrackRanges.
std::string TextOf(INUXString* text) {
    const char* utf8 = nullptr;
    // A null string, a failed read and a null result all end as the same text, so callers can use
    // the result without a check of their own.
    if (!text || NUXFAILED(text->GetUTF8(&utf8)) || !utf8) return "(null)";
    return utf8;
}

// Needs no more than GetCount, so clip lists and sequence lists can share it. A null list is
// described, not refused.
template <class List>
std::string ListDetail(List* list) {
    return list ? std::to_string(list->GetCount()) + " files" : "null";
}

// Runs the calls of one writer.
class WriterCalls {
public:
    explicit WriterCalls(std::shared_ptr<WriterState> state) : m_state(std::move(state)) {}
    WriterCalls(const WriterCalls&) = delete;
    WriterCalls& operator=(const WriterCalls&) = delete;

    // A call: its forced result, if any, else action's; the action runs
    // unless the forced result is a failure.
    template <class Action>
    int32_t Run(IxaCall call, std::string detail, Action&& action) {
        return RunWithDetail(call, std::move(detail), [&](std::string&) { return action(); });
    }
    // The same for an action that may add to the call's detail.
    template <class Action>
    int32_t RunWithDetail(IxaCall call, std::string detail, Action&& action) {
        // Asked before the action runs, so a forced failure leaves the recorded state as it was.
        std::optional<int32_t> forced = ForcedResult(m_state.get(), call);
        int32_t result = NUX_S_OK;
        if (!forced || NUXSUCCEEDED(*forced)) result = action(detail);
        // A forced success replaces the action's result but not its effects: if NUX_S_OK is forced
        // and the action returns NUX_E_FAIL, the caller sees NUX_S_OK.
        if (forced) result = *forced;
        return Answer(m_state.get(), call, std::move(detail), result);
    }
    // For calls that are only recorded; the script can still force their result.
    int32_t Run(IxaCall call, std::string detail) {
        return Run(call, std::move(detail), [] { return NUX_S_OK; });
    }
    // For bad arguments: the script is not asked for a forced result, so the given one stands.
    int32_t Refuse(IxaCall call, std::string detail, int32_t result) {
        return Answer(m_state.get(), call, std::move(detail), result);
    }

    // Runs f on the state while the lock is held. The plain auto return type turns a reference
    // returned by f into a copy made before the lock is released, so callers take values out this
    // way and do slow work afterwards.
    template <class F>
    auto Locked(F&& f) {
        std::lock_guard lock(Mutex());
        return f(*m_state);
    }
    const std::shared_ptr<WriterState>& State() const { return m_state; }

private:
    // Shared ownership lets a consumer go on recording after the writer that handed it out is
    // released.
    std::shared_ptr<WriterState> m_state;
};

// Stores an interface that QueryInterface found, with a reference, in *out.
template <class T>
int32_t HandOut(T* self, void* found, void** out) {
    // Leaves the output untouched, so callers must have cleared it before they come here.
    if (!found) return NUX_E_NOINTERFACE;
    // found must already be cast to the wanted interface. An object with several bases has several
    // addresses, and a void pointer can no longer be adjusted.
    self->AddRef();
    *out = found;
    return NUX_S_OK;
}

// Records the samples of one group. The object itself holds only the group number and the shared
// state, so two consumers for the same group add to the same track records.
class SimSampleConsumer final : public detail::StandInObject<IXA::ISampleConsumer> {
    std::string Where(int32_t trackIndex) const {
        return "group " + std::to_string(m_group) + " track " + std::to_string(trackIndex);
    }
    // Runs f on the track's record itself, under the lock, so changes made by f last. References
    // to the record should not be kept after f returns.
    template <class F>
    auto Track(int32_t trackIndex, F&& f) {
        return m_calls.Locked([&](WriterState& s) { return f(s.groups[m_group][trackIndex]); });
    }

public:
    SimSampleConsumer(std::shared_ptr<WriterState> state, uint32_t group)
        : StandInObject(&LiveObjects()), m_calls(std::move(state)), m_group(group) {
        // The returned pointer is dropped; the lookup is done for its effect on groups, before any
        // track call arrives.
        m_calls.Locked([&](WriterState& s) { return &s.groups[m_group]; });
    }

    // Unlike the writer's QueryInterface, this one is neither recorded nor open to a forced
    // result.
    int32_t QueryInterface(const _nuxUID& iid, void** out) override {
        if (!out) return NUX_E_POINTER;
        *out = nullptr;
        const bool known = iid == IID_INUXUnknown || iid == IXA::IID_ISampleConsumer;
        return HandOut(this, known ? static_cast<IXA::ISampleConsumer*>(this) : nullptr, out);
    }

    int32_t Setup(int32_t trackIndex, uint32_t flags) override {
        return m_calls.Run(IxaCall::Setup, Where(trackIndex) + " flags " + std::to_string(flags),
                           [&] {
                               // Counted instead of flagged, so that a track can be opened again
                               // after Cleanup.
                               Track(trackIndex, [](IxaTrackRecord& t) { ++t.setups; });
                               return NUX_S_OK;
                           });
    }

    int32_t Cleanup(int32_t trackIndex) override {
        return m_calls.Run(IxaCall::Cleanup, Where(trackIndex), [&] {
            std::string folder;
            IxaTrackRecord record;
            bool inplace = false;
            bool open = Track(trackIndex, [&](IxaTrackRecord& t) {
                // A track is open while its setups outnumber its cleanups. After 2 setups and 1
                // cleanup another Cleanup is accepted; after 2 and 2 it gets NUX_E_UNEXPECTED and
                // the count stays.
                if (t.setups <= t.cleanups) return false;
                ++t.cleanups;
                return true;
            });
            if (!open) return NUX_E_UNEXPECTED;
            // Copies the whole record, bytes included, so the file can be written without holding
            // the lock.
            m_calls.Locked([&](WriterState& s) {
                folder = s.script.mediaFolder;
                record = s.groups[m_group][trackIndex];
                inplace = IsInplaceEdit(s.script);
                return 0;
            });
            // In-place edit changes the files only when the write ends.
            if (inplace || folder.empty() || record.writes.empty()) return NUX_S_OK;
            // Cleanup does not empty the record, so a track that is opened again and written
            // further gets its file rewritten from the first sample on.
            std::string file = WriteTrackFile(folder, m_group, trackIndex, record);
            Track(trackIndex, [&](IxaTrackRecord& t) { t.file = file; });
            return NUX_S_OK;
        });
    }

    int32_t WriteSamples(int32_t trackIndex, const IXA::SampleFormat& format, int64_t position,
                         uint32_t count, const void* data, uint32_t size) override {
        std::string detail = Where(trackIndex) + " position " + std::to_string(position) +
                             " count " + std::to_string(count) + " size " + std::to_string(size);
        // Refused before the script is asked. A null pointer with size 0 passes and is recorded as
        // an empty write.
        if (size > 0 && !data) return m_calls.Refuse(IxaCall::WriteSamples, detail, NUX_E_POINTER);
        return m_calls.Run(IxaCall::WriteSamples, detail, [&] {
            bool open = Track(trackIndex, [&](IxaTrackRecord& t) {
                if (t.setups <= t.cleanups) return false;
                // The first write's format stands for the whole track and later decides the kind
                // of file.
                if (t.writes.empty()) t.format = format;
                // The offset is taken before the bytes are appended, so it marks this write's
                // first byte: after a first write of 1000 bytes, the second gets offset 1000.
                t.writes.push_back({position, count, t.bytes.size(), size});
                const auto* bytes = static_cast<const uint8_t*>(data);
                t.bytes.insert(t.bytes.end(), bytes, bytes + size);
                return true;
            });
            return open ? NUX_S_OK : NUX_E_UNEXPECTED;
        });
    }

private:
    WriterCalls m_calls;
    uint32_t m_group;
};

// How the engine's side of the stand-in recognises its own writers.
class SimWriterIdentity {
public:
    virtual ~SimWriterIdentity() = default;
    virtual bool InplaceEdit() = 0;
};

// Holds what container and volume writers have in common. Kind is the main interface and the
// others are bases beside it, so one object has several interface addresses; pointers asked for by
// id must come from Find, which casts to the right base.
template <class Kind>
class SimWriterBase : public detail::StandInObject<Kind, SimWriterIdentity, IXA::IParametersXML,
                                                   IXA::IUncompressedImageConsumer> {
public:
    explicit SimWriterBase(std::shared_ptr<WriterState> state)
        : detail::StandInObject<Kind, SimWriterIdentity, IXA::IParametersXML,
                                IXA::IUncompressedImageConsumer>(&LiveObjects()),
          m_calls(std::move(state)) {}

    int32_t QueryInterface(const _nuxUID& iid, void** out) override {
        if (!out) return NUX_E_POINTER;
        *out = nullptr;
        // The lookup runs inside the action, so a forced failure returns with the output still
        // null.
        return m_calls.Run(IxaCall::QueryInterface, NUXUIDToString(iid),
                           [&] { return HandOut(this, Find(iid), out); });
    }

    // Reads the script's support flag without recording a call. EndWrite asks IsInplaceEdit
    // instead, to learn whether the write at hand is such an edit.
    bool InplaceEdit() override {
        return m_calls.Locked([](WriterState& s) { return s.script.supportsInplaceEdit; });
    }

    int32_t BeginWrite() override { return m_calls.Run(IxaCall::BeginWrite, ""); }
    int32_t EndWrite() override {
        // Uses the form with a detail because ReplaceTrackRanges is given the text to add to.
        return m_calls.RunWithDetail(IxaCall::EndWrite, "", [&](std::string& detail) {
            // The folder and all groups are copied under the lock, so the file work runs without
            // it.
            auto [inplace, folder, groups] = m_calls.Locked([](WriterState& s) {
                return std::make_tuple(IsInplaceEdit(s.script), s.script.mediaFolder, s.groups);
            });
            // Nothing is left to do here, as Cleanup has dealt with each track's file.
            if (!inplace) return NUX_S_OK;
            return ReplaceTrackRanges(folder, groups, &detail);
        });
    }
    // Only recorded: gathered samples and files from earlier Cleanup calls stay as they are.
    int32_t AbortWrite() override { return m_calls.Run(IxaCall::AbortWrite, ""); }

    int32_t GetParameter(const _nuxUID& parameter, INUXValue** value) override {
        if (!value) return m_calls.Refuse(IxaCall::GetParameter, "null", NUX_E_POINTER);
        *value = nullptr;
        return m_calls.Run(IxaCall::GetParameter, NUXUIDToString(parameter), [&] {
            // The parameter is copied out under the lock and the value object made after it. A
            // parameter that is not set gives NUX_E_FAIL, with the output still null.
            std::optional<IxaParameter> found = m_calls.Locked([&](WriterState& s) {
                auto it = s.script.parameters.find(parameter);
                return it == s.script.parameters.end() ? std::optional<IxaParameter>()
                                                       : std::optional(it->second);
            });
            if (!found) return NUX_E_FAIL;
            *value = MakeNuxValue(found->typeId, found->data).Detach();
            return NUX_S_OK;
        });
    }

    int32_t SetParameter(const _nuxUID& parameter, INUXValue* value) override {
        if (!value) return m_calls.Refuse(IxaCall::SetParameter, "null", NUX_E_POINTER);
        return m_calls.Run(IxaCall::SetParameter, NUXUIDToString(parameter), [&] {
            IxaParameter stored;
            int32_t result = value->GetTypeID(&stored.typeId);
            if (NUXFAILED(result)) return result;
            const auto* data = static_cast<const uint8_t*>(value->GetData());
            // With a null data pointer the parameter is still stored, with its type and no bytes.
            if (data) stored.data.assign(data, data + value->GetSize());
            m_calls.Locked([&](WriterState& s) {
                // Goes into the script's own table, so a later GetParameter for the same id
                // returns what was set here.
                s.script.parameters[parameter] = std::move(stored);
                return 0;
            });
            return NUX_S_OK;
        });
    }

    int32_t GetSampleConsumer(uint32_t groupIndex, IXA::ISampleConsumer** consumer) override {
        std::string detail = "group " + std::to_string(groupIndex);
        if (!consumer) return m_calls.Refuse(IxaCall::GetSampleConsumer, detail, NUX_E_POINTER);
        *consumer = nullptr;
        // Makes a new consumer on each call. Those for the same group still fill the same records,
        // since they share the state.
        return m_calls.Run(IxaCall::GetSampleConsumer, detail, [&] {
            *consumer = NewSampleConsumer(m_calls.State(), groupIndex).Detach();
            return NUX_S_OK;
        });
    }

    int32_t GetWriterCapabilities(uint32_t* flags) override {
        return Capabilities(IxaCall::GetWriterCapabilities, flags,
                            [](const IxaWriterScript& s) { return s.writerCapabilities; });
    }

    int32_t SetContainerPath(INUXString* path) override {
        if (!path) return m_calls.Refuse(IxaCall::SetContainerPath, "null", NUX_E_POINTER);
        return m_calls.Run(IxaCall::SetContainerPath, TextOf(path), [&] {
            // Lets the script act as a writer that changes the path it is given: the new text goes
            // into the caller's own string, and the result of SetText becomes the result of the
            // call.
            auto rewritten = m_calls.Locked([](WriterState& s) { return s.script.rewrittenPath; });
            if (!rewritten) return NUX_S_OK;
            // The length includes the closing zero, so a path of 10 units is passed as 11.
            return path->SetText(NUXStringEncoding_UTF16, rewritten->c_str(),
                                 uint32_t(rewritten->size() + 1));
        });
    }

    int32_t AddAAFClips(IXA::IAAFClips* clips) override {
        return m_calls.Run(IxaCall::AddAAFClips, ListDetail(clips));
    }

    int32_t SetValues(INUXString* text) override {
        return m_calls.Run(IxaCall::SetValues, "", [&] {
            // This check is inside the action, so a forced result takes its place, unlike the null
            // check in SetContainerPath.
            if (!text) return NUX_E_POINTER;
            std::string utf8 = TextOf(text);
            m_calls.Locked([&](WriterState& s) {
                s.xmlTexts.push_back(utf8);
                return 0;
            });
            return NUX_S_OK;
        });
    }

    int32_t GetImageFormat(uint32_t* pixelFormat, uint32_t* chromaSubSampling,
                           uint32_t* componentType, uint32_t* componentRangeType,
                           uint32_t* colorSpace, uint32_t* temporalFieldOrder,
                           uint32_t* frameBufferLayout, uint32_t* bufferLineOrientation) override {
        // The order must match that of values below, because the two arrays are paired by index.
        uint32_t* outs[] = {pixelFormat,        chromaSubSampling,    componentType,
                            componentRangeType, colorSpace,           temporalFieldOrder,
                            frameBufferLayout,  bufferLineOrientation};
        // All pointers are checked before the first is written, so a refused call changes none of
        // them.
        for (uint32_t* p : outs) {
            if (!p) return m_calls.Refuse(IxaCall::GetImageFormat, "null", NUX_E_POINTER);
        }
        return m_calls.Run(IxaCall::GetImageFormat, "", [&] {
            IxaImageFormat f = m_calls.Locked([](WriterState& s) { return s.script.imageFormat; });
            const uint32_t values[] = {
                f.pixelFormat, f.chromaSubSampling,  f.componentType,     f.componentRangeType,
                f.colorSpace,  f.temporalFieldOrder, f.frameBufferLayout, f.bufferLineOrientation};
            for (size_t i = 0; i < 8; ++i) *outs[i] = values[i];
            return NUX_S_OK;
        });
    }

protected:
    // Serves both capability calls; read picks the script's field while the lock is held.
    template <class Read>
    int32_t Capabilities(IxaCall call, uint32_t* flags, Read&& read) {
        if (!flags) return m_calls.Refuse(call, "null", NUX_E_POINTER);
        return m_calls.Run(call, "", [&] {
            *flags = m_calls.Locked([&](WriterState& s) { return read(s.script); });
            return NUX_S_OK;
        });
    }

    WriterCalls m_calls;

private:
    void* Find(const _nuxUID& iid) {
        // The flags are read on each query, so a change to the script shows in the next one.
        auto flags = m_calls.Locked([](WriterState& s) {
            return std::make_pair(s.script.hasParametersXML, s.script.hasImageConsumer);
        });
        if (iid == IID_INUXUnknown || iid == IXA::IID_IMediaWriter) {
            // Both ids give the same address, so callers can compare objects by their INUXUnknown
            // pointer.
            return static_cast<IXA::IMediaWriter*>(static_cast<Kind*>(this));
        }
        if (iid == KindIID()) return static_cast<Kind*>(this);
        // An interface the script has switched off falls through to null, which HandOut answers
        // with NUX_E_NOINTERFACE.
        if (iid == IXA::IID_IParametersXML && flags.first) {
            return static_cast<IXA::IParametersXML*>(this);
        }
        if (iid == IXA::IID_IUncompressedImageConsumer && flags.second) {
            return static_cast<IXA::IUncompressedImageConsumer*>(this);
        }
        return nullptr;
    }
    static _nuxUID KindIID() {
        // Decided at compile time. Anything but the volume interface counts as a container writer,
        // so a further kind would need its own branch.
        if constexpr (std::is_same_v<Kind, IXA::IMediaVolumeWriter>) {
            return IXA::IID_IMediaVolumeWriter;
        } else {
            return IXA::IID_IMediaContainerWriter;
        }
    }
};

class SimContainerWriter final : public SimWriterBase<IXA::IMediaContainerWriter> {
public:
    using SimWriterBase::SimWriterBase;
};

class SimVolumeWriter final : public SimWriterBase<IXA::IMediaVolumeWriter> {
public:
    using SimWriterBase::SimWriterBase;

    int32_t GetVolumeCapabilities(uint32_t* flags) override {
        return Capabilities(IxaCall::GetVolumeCapabilities, flags,
                            [](const IxaWriterScript& s) { return s.volumeCapabilities; });
    }
    int32_t AddAAFSequences(IXA::IAAFSequences* sequences) override {
        return m_calls.Run(IxaCall::AddAAFSequences, ListDetail(sequences));
    }
    // Recorded as a call of its own, so it can be told from AddAAFSequences and forced separately.
    int32_t AddFullAAFSequences(IXA::IAAFSequences* sequences) override {
        return m_calls.Run(IxaCall::AddFullAAFSequences, ListDetail(sequences));
    }
};

}  // namespace

NUXPtr<IXA::IMediaContainerWriter> NewContainerWriter(std::shared_ptr<WriterState> state) {
    return NUXPtr<IXA::IMediaContainerWriter>(new SimContainerWriter(std::move(state)));
}

NUXPtr<IXA::IMediaVolumeWriter> NewVolumeWriter(std::shared_ptr<WriterState> state) {
    return NUXPtr<IXA::IMediaVolumeWriter>(new SimVolumeWriter(std::move(state)));
}

NUXPtr<IXA::IMediaWriter> NewWriter(std::shared_ptr<WriterState> state) {
    // The flag is read before state is moved from, and state must not be null.
    if (state->script.volume) return NUXPtr<IXA::IMediaWriter>(NewVolumeWriter(std::move(state)));
    return NUXPtr<IXA::IMediaWriter>(NewContainerWriter(std::move(state)));
}

bool SupportsInplaceEdit(IXA::IMediaWriter* writer) {
    // A cast across to an unrelated base, which needs the run-time type. A null writer or one of
    // another class gives null, and so false.
    auto* sim = dynamic_cast<SimWriterIdentity*>(writer);
    return sim && sim->InplaceEdit();
}

NUXPtr<IXA::ISampleConsumer> NewSampleConsumer(std::shared_ptr<WriterState> state, uint32_t group) {
    return NUXPtr<IXA::ISampleConsumer>(new SimSampleConsumer(std::move(state), group));
}

}  // namespace qelsim::ixasim
