// The writer of the Windows Media stand-in, with its samples, its advanced
// settings, header attributes and preprocessor.

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "core/FileLocator.h"

#include "wm/WmSim.h"

namespace qelsim::wmsim {
namespace {

// The cast gives it the same type as E_POINTER and S_OK, which the lambdas below need: all the
// returns of one lambda must deduce a single type.
constexpr HRESULT kInvalidRequest = static_cast<HRESULT>(0xC00D002Bu);

// A media buffer of fixed capacity with a movable used length. The bytes start zeroed and the
// length starts at the full capacity. The writer accepts only samples of this class, since it
// reads the bytes through Data and Length and not through the interface.
class WmSample final : public detail::StandInObject<INSSBuffer3> {
public:
    explicit WmSample(DWORD size) : StandInObject(&LiveObjects()), m_bytes(size), m_length(size) {}

    // GetLength and GetMaxLength do not go through Call, so they neither appear in the call log
    // nor can be made to fail by the fault plan.
    HRESULT GetLength(DWORD* length) override {
        if (length == nullptr) return E_POINTER;
        *length = m_length;
        return S_OK;
    }
    HRESULT SetLength(DWORD length) override {
        return Call("INSSBuffer.SetLength", std::to_string(length), [&] {
            // The capacity is the limit: a sample allocated with 100 bytes takes any length from 0
            // to 100, and 101 is refused with the old length kept. The vector itself is not
            // resized, so pointers already given out stay valid.
            if (length > m_bytes.size()) return E_INVALIDARG;
            m_length = length;
            return S_OK;
        });
    }
    HRESULT GetMaxLength(DWORD* length) override {
        if (length == nullptr) return E_POINTER;
        *length = DWORD(m_bytes.size());
        return S_OK;
    }
    // The pointer is borrowed from the sample and must not be used after the sample's last
    // Release.
    HRESULT GetBuffer(BYTE** buffer) override {
        return Call("INSSBuffer.GetBuffer", "", [&] {
            if (buffer == nullptr) return E_POINTER;
            *buffer = m_bytes.data();
            return S_OK;
        });
    }
    HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
        return Call("INSSBuffer.GetBufferAndLength", "", [&] {
            if (buffer == nullptr || length == nullptr) return E_POINTER;
            *buffer = m_bytes.data();
            *length = m_length;
            return S_OK;
        });
    }
    HRESULT SetProperty(GUID id, const void* value, DWORD size) override {
        return Call("INSSBuffer3.SetProperty", GuidText(id) + "," + std::to_string(size), [&] {
            if (value == nullptr) return E_POINTER;
            // The content type is the one property accepted, and it must be exactly one byte long.
            if (!(id == WM_SampleExtensionGUID_ContentType) || size != 1) return E_INVALIDARG;
            // Read as an unsigned byte, so a set value lies between 0 and 255 and cannot be
            // confused with the -1 that means it was never set.
            m_contentType = *static_cast<const uint8_t*>(value);
            return S_OK;
        });
    }

    const uint8_t* Data() const { return m_bytes.data(); }
    DWORD Length() const { return m_length; }
    int32_t ContentType() const { return m_contentType; }

protected:
    void* FindInterface(const _nuxUID& iid) override {
        // INSSBuffer is a base of INSSBuffer3 and is not in the template's list, so its IID is
        // answered here before the others are looked up.
        if (iid == IID_INSSBuffer) return static_cast<INSSBuffer*>(this);
        return StandInObject::FindInterface(iid);
    }

private:
    std::vector<uint8_t> m_bytes;
    DWORD m_length;
    int32_t m_contentType = -1;
};

// The formats an input accepts, in the order GetInputFormat gives them.
std::vector<StreamData> InputFormats(const StreamData& stream) {
    std::vector<StreamData> formats;
    // Starts from the default stream of the same major type and carries over only the number, name
    // and connection. Other values of the profile's stream, such as its language, are not copied.
    auto add = [&](const GUID& subtype) {
        StreamData d = DefaultStream(stream.major);
        d.number = stream.number;
        d.name = stream.name;
        d.connection = stream.connection;
        d.type.subtype = subtype;
        formats.push_back(std::move(d));
    };
    // The order matters, because GetInputProps hands out entry 0 until an input is set.
    // SetInputProps accepts only PCM or UYVY, which is entry 1 in either list, so a caller has to
    // go through the formats and choose.
    if (stream.major == WMMEDIATYPE_Audio) {
        add(GuidFromString("00000003-0000-0010-8000-00AA00389B71"));  // IEEE float
        add(WMMEDIASUBTYPE_PCM);
    } else {
        add(WMMEDIASUBTYPE_YUY2);
        add(WMMEDIASUBTYPE_UYVY);
        add(WMMEDIASUBTYPE_RGB24);
    }
    return formats;
}

// Expects SetProfile first, then SetInputProps for every input and SetOutputFilename, then
// BeginWriting, samples and EndWriting. While m_begun is set, the profile, input properties,
// settings and attributes are locked. An input number is an index into the profile's streams,
// whereas header attributes go by stream number.
class WmWriter final : public detail::StandInObject<IWMWriter, IWMWriterAdvanced2, IWMHeaderInfo3,
                                                    IWMWriterPreprocessor> {
public:
    WmWriter() : StandInObject(&LiveObjects()) {}

    HRESULT SetProfile(IWMProfile* profile) override {
        return Call("IWMWriter.SetProfile", "", [&] {
            if (profile == nullptr) return E_POINTER;
            if (m_begun) return kInvalidRequest;
            std::u16string name;
            if (!ProfileContents(profile, name, m_streams)) return E_INVALIDARG;
            // A new profile discards the input properties chosen before, even if its streams are
            // the same, so they all have to be set again before BeginWriting.
            m_inputs.assign(m_streams.size(), std::nullopt);
            Records& r = State();
            r.profileStreams.clear();
            for (const StreamData& d : m_streams) r.profileStreams.push_back(RecordOf(d));
            r.profileName = Utf8(name);
            // Gives the record one slot for each input, which SetInputProps later fills by index.
            r.inputTypes.assign(m_streams.size(), WmMediaType{});
            return S_OK;
        });
    }
    HRESULT SetOutputFilename(const WCHAR* path) override {
        return Call("IWMWriter.SetOutputFilename", path ? Utf8(path) : "null", [&] {
            if (path == nullptr) return E_POINTER;
            // The path is only stored. The file is opened in BeginWriting, which is where a path
            // that cannot be opened shows up.
            m_path = path;
            return S_OK;
        });
    }
    HRESULT GetInputCount(DWORD* count) override {
        return Call("IWMWriter.GetInputCount", "", [&] {
            if (count == nullptr) return E_POINTER;
            *count = DWORD(m_streams.size());
            return S_OK;
        });
    }
    HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) override {
        return Call("IWMWriter.GetInputProps", std::to_string(input), [&] {
            if (props == nullptr) return E_POINTER;
            *props = nullptr;
            if (input >= m_streams.size()) return E_INVALIDARG;
            // Answers with the properties set earlier or, failing that, with the first format
            // offered. The list has at least two entries, so taking the first is valid. The caller
            // gets a new object, and changing it has no effect on the writer until it is passed to
            // SetInputProps.
            StreamData d = m_inputs[input] ? *m_inputs[input] : InputFormats(m_streams[input])[0];
            *props = static_cast<IWMInputMediaProps*>(NewStream(std::move(d)).Detach());
            return S_OK;
        });
    }
    HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) override {
        return Call("IWMWriter.SetInputProps", std::to_string(input), [&] {
            // Null and an object of another class both end as a null pointer here and give
            // E_POINTER.
            auto* s = props ? dynamic_cast<WmStream*>(props) : nullptr;
            if (s == nullptr) return E_POINTER;
            if (input >= m_streams.size() || m_begun) return E_INVALIDARG;
            const WmMediaType& t = s->Data().type;
            const bool audio = m_streams[input].major == WMMEDIATYPE_Audio;
            // The major type is checked first, because the subtype test below only tells audio
            // from everything else.
            if (!(t.majortype == m_streams[input].major)) return NS_E_INVALID_INPUT_FORMAT;
            // Narrower than the list from InputFormats: float audio, YUY2 and RGB24 are offered
            // but refused here.
            if (audio ? !(t.subtype == WMMEDIASUBTYPE_PCM) : !(t.subtype == WMMEDIASUBTYPE_UYVY))
                return NS_E_INVALID_INPUT_FORMAT;
            // Keeps a copy, so the caller may change or release its object afterwards.
            m_inputs[input] = s->Data();
            State().inputTypes[input] = t;
            return S_OK;
        });
    }
    HRESULT GetInputFormatCount(DWORD input, DWORD* count) override {
        return Call("IWMWriter.GetInputFormatCount", std::to_string(input), [&] {
            if (count == nullptr) return E_POINTER;
            if (input >= m_streams.size()) return E_INVALIDARG;
            *count = DWORD(InputFormats(m_streams[input]).size());
            return S_OK;
        });
    }
    HRESULT GetInputFormat(DWORD input, DWORD format, IWMInputMediaProps** props) override {
        return Call(
            "IWMWriter.GetInputFormat", std::to_string(input) + "," + std::to_string(format), [&] {
                if (props == nullptr) return E_POINTER;
                *props = nullptr;
                if (input >= m_streams.size()) return E_INVALIDARG;
                std::vector<StreamData> formats = InputFormats(m_streams[input]);
                // Valid indexes are 0 and 1 for audio and 0 to 2 for other streams.
                if (format >= formats.size()) return E_INVALIDARG;
                *props = static_cast<IWMInputMediaProps*>(NewStream(formats[format]).Detach());
                return S_OK;
            });
    }
    HRESULT BeginWriting() override {
        return Call("IWMWriter.BeginWriting", "", [&] {
            // Covers a second BeginWriting, a missing profile and a missing file name with the
            // same answer.
            if (m_begun || m_streams.empty() || m_path.empty()) return kInvalidRequest;
            std::vector<AsfOutput::Input> inputs;
            for (size_t i = 0; i < m_streams.size(); ++i) {
                // Every input must have been set. This is found out before the output is made, so
                // no file is opened for an incomplete setup.
                if (!m_inputs[i]) return NS_E_INVALID_INPUT_FORMAT;
                AsfOutput::Input in;
                in.type = m_inputs[i]->type;
                // Taken from the profile's stream, because InputFormats does not carry the
                // language over to the input's properties.
                in.language = Utf8(m_streams[i].language);
                // Attributes are filed under the stream number and not the input index. If input 0
                // is stream 2, the aspect ratio added for stream 2 is the one found here.
                const auto aspect = m_aspect.find(m_streams[i].number);
                if (aspect != m_aspect.end()) {
                    in.aspectX = aspect->second.first;
                    in.aspectY = aspect->second.second;
                }
                inputs.push_back(std::move(in));
            }
            // No exception may leave a COM-style method, so whatever goes wrong with the path or
            // the file becomes an HRESULT.
            try {
                std::unique_ptr<AFileLocator> file(AFileLocator::New());
                file->SetPathUTF16(m_path.c_str());
                m_output = std::make_unique<AsfOutput>(file->GetPosixPath(), inputs);
            } catch (...) {
                return NS_E_INVALID_OUTPUT_FORMAT;
            }
            // Set only once the output exists, so after a failed opening the writer still counts
            // as not begun and BeginWriting can be called again.
            m_begun = true;
            return S_OK;
        });
    }
    HRESULT EndWriting() override {
        return Call("IWMWriter.EndWriting", "", [&] {
            if (!m_begun) return kInvalidRequest;
            // The state is cleared and the output moved out before Finish runs. If Finish throws,
            // the writer has still ended, the output is destroyed on return, and a second
            // EndWriting gets kInvalidRequest.
            m_begun = false;
            std::unique_ptr<AsfOutput> output = std::move(m_output);
            try {
                output->Finish();
            } catch (...) {
                return E_FAIL;
            }
            return S_OK;
        });
    }
    HRESULT AllocateSample(DWORD size, INSSBuffer** sample) override {
        return Call("IWMWriter.AllocateSample", std::to_string(size), [&] {
            if (sample == nullptr) return E_POINTER;
            auto* s = new WmSample(size);
            // This reference belongs to the caller, who ends it with Release. Neither a profile
            // nor a begun file is needed to allocate a sample.
            s->AddRef();
            *sample = static_cast<INSSBuffer3*>(s);
            return S_OK;
        });
    }
    // The flags go into the call log only; Take does not receive them.
    HRESULT WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) override {
        return Call(
            "IWMWriter.WriteSample",
            std::to_string(input) + "," + std::to_string(time) + "," + std::to_string(flags),
            [&] { return Take(false, input, time, sample); });
    }

    HRESULT SetInputSetting(DWORD input, const WCHAR* name, WMT_ATTR_DATATYPE type,
                            const BYTE* value, WORD size) override {
        return Call("IWMWriterAdvanced2.SetInputSetting",
                    std::to_string(input) + "," + (name ? Utf8(name) : "null"), [&] {
                        if (name == nullptr || value == nullptr) return E_POINTER;
                        if (input >= m_streams.size() || m_begun) return E_INVALIDARG;
                        uint32_t v = 0;
                        // Only a value of four bytes is read, and any other size is recorded as 0.
                        // The copy avoids assuming that the byte pointer is aligned for a
                        // uint32_t.
                        if (size == 4) std::memcpy(&v, value, 4);
                        // For example, name N with value 1 and type 0 on input 0 is recorded as
                        // "0:N=1/0".
                        State().settings.push_back(std::to_string(input) + ":" + Utf8(name) + "=" +
                                                   std::to_string(v) + "/" + std::to_string(type));
                        return S_OK;
                    });
    }
    HRESULT AddAttribute(WORD stream, const WCHAR* name, WORD* index, WMT_ATTR_DATATYPE type,
                         WORD language, const BYTE* value, DWORD size) override {
        return Call("IWMHeaderInfo3.AddAttribute",
                    std::to_string(stream) + "," + (name ? Utf8(name) : "null"), [&] {
                        if (name == nullptr || value == nullptr) return E_POINTER;
                        if (m_begun) return E_INVALIDARG;
                        if (index != nullptr) *index = 0;
                        uint32_t v = 0;
                        if (size == 4) std::memcpy(&v, value, 4);
                        const std::u16string n(name);
                        // The two halves arrive in separate calls, in either order. The first one
                        // creates the entry with both halves 0, so a half that is never added
                        // stays 0. The stream number is not checked against the profile.
                        if (n == g_wszAspectRatioX) m_aspect[stream].first = int32_t(v);
                        if (n == g_wszAspectRatioY) m_aspect[stream].second = int32_t(v);
                        State().settings.push_back(std::to_string(stream) + ":" + Utf8(name) + "=" +
                                                   std::to_string(v) + "/" + std::to_string(type) +
                                                   "/" + std::to_string(language));
                        return S_OK;
                    });
    }

    HRESULT GetMaxPreprocessingPasses(DWORD input, DWORD, DWORD* passes) override {
        return Call("IWMWriterPreprocessor.GetMaxPreprocessingPasses", std::to_string(input), [&] {
            if (passes == nullptr) return E_POINTER;
            if (input >= m_streams.size()) return E_INVALIDARG;
            const auto& table = State().maxPasses;
            // Uses find so that asking does not add an entry. An input without one gets 2.
            const auto found = table.find(input);
            *passes = found == table.end() ? 2 : found->second;
            return S_OK;
        });
    }
    HRESULT SetNumPreprocessingPasses(DWORD input, DWORD, DWORD passes) override {
        return Call("IWMWriterPreprocessor.SetNumPreprocessingPasses",
                    std::to_string(input) + "," + std::to_string(passes), [&] {
                        // The number of passes is not stored, and BeginPreprocessingPass does not
                        // limit the passes by it.
                        if (input >= m_streams.size() || passes == 0) return E_INVALIDARG;
                        return S_OK;
                    });
    }
    HRESULT BeginPreprocessingPass(DWORD input, DWORD) override {
        return Call("IWMWriterPreprocessor.BeginPreprocessingPass", std::to_string(input), [&] {
            // Passes are possible only after BeginWriting, and an input can have one open at a
            // time. Different inputs may have theirs open together.
            if (!m_begun || input >= m_streams.size() || m_preprocessing.count(input))
                return kInvalidRequest;
            m_preprocessing.insert(input);
            return S_OK;
        });
    }
    HRESULT PreprocessSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) override {
        return Call(
            "IWMWriterPreprocessor.PreprocessSample",
            std::to_string(input) + "," + std::to_string(time) + "," + std::to_string(flags),
            [&] { return Take(true, input, time, sample); });
    }
    HRESULT EndPreprocessingPass(DWORD input, DWORD) override {
        return Call("IWMWriterPreprocessor.EndPreprocessingPass", std::to_string(input), [&] {
            // erase returns 0 when the input has no open pass, which catches an end without a
            // beginning.
            if (m_preprocessing.erase(input) == 0) return kInvalidRequest;
            return S_OK;
        });
    }

private:
    // Common path of WriteSample and PreprocessSample. With a pass open on input 0, WriteSample
    // for input 0 is refused while input 1 can still be written.
    HRESULT Take(bool preprocess, DWORD input, QWORD time, INSSBuffer* buffer) {
        auto* sample = buffer ? dynamic_cast<WmSample*>(buffer) : nullptr;
        if (sample == nullptr) return E_POINTER;
        if (!m_begun || input >= m_streams.size()) return kInvalidRequest;
        // A sample goes to the preprocessor exactly while its input's pass is open.
        if (preprocess != (m_preprocessing.count(input) != 0)) return kInvalidRequest;
        // Recorded before the write, so a sample that the output then rejects is still listed.
        State().samples.push_back(
            {preprocess, input, time, sample->Length(), sample->ContentType()});
        // Samples of a preprocessing pass are only recorded and add nothing to the file.
        if (preprocess) return S_OK;
        try {
            m_output->Write(input, time, sample->Data(), sample->Length());
        } catch (const std::exception&) {
            // The writer stays begun after a rejected sample, so EndWriting is still due.
            return NS_E_INVALID_DATA;
        }
        return S_OK;
    }

    std::vector<StreamData> m_streams;
    // Runs parallel to m_streams; an empty entry means that SetInputProps has not yet succeeded
    // for that input.
    std::vector<std::optional<StreamData>> m_inputs;
    std::map<uint16_t, std::pair<int32_t, int32_t>> m_aspect;
    std::set<DWORD> m_preprocessing;
    std::u16string m_path;
    // Non-null exactly while m_begun is true, which is why Take and EndWriting use it without a
    // check.
    std::unique_ptr<AsfOutput> m_output;
    bool m_begun = false;
};

}  // namespace
}  // namespace qelsim::wmsim

// Defined outside the namespace as the global function that callers link to. The new writer is
// returned with one reference, which the caller must release; a non-null reserved argument is
// refused.
HRESULT WMCreateWriter(INUXUnknown* reserved, IWMWriter** writer) {
    using namespace qelsim::wmsim;
    return Call("WMCreateWriter", "", [&] {
        if (writer == nullptr) return E_POINTER;
        *writer = nullptr;
        if (reserved != nullptr) return E_INVALIDARG;
        *writer = new WmWriter;
        (*writer)->AddRef();
        return S_OK;
    });
}
