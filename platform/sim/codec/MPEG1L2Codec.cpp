// The codec components of the host: data formats, buffer descriptors and the
// MPEG-1 Layer II audio codec, which encodes with twolame.

#include "codec/MPEG1L2Codec.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <twolame.h>

#include "nux/SimNux.h"
#include "nux/SimObject.h"
#include "qelsim/Codec.h"
#include "qelsim/Sim.h"

namespace qelsim::detail {

template <>
struct InterfaceId<ICodecDataFormat> {
    static constexpr _nuxUID value = IID_ICodecDataFormat;
};
template <>
struct InterfaceId<ICodecBufferDescriptor> {
    static constexpr _nuxUID value = IID_ICodecBufferDescriptor;
};
template <>
struct InterfaceId<IAudioCodec> {
    static constexpr _nuxUID value = IID_IAudioCodec;
};

}  // namespace qelsim::detail

namespace qelsim::nuxsim {

namespace {

// Shared by every codec object in the process: Open writes lastOpen and LastCodecOpen reads it,
// both under the mutex. It stays empty until an Open gets as far as reading its two formats.
struct CodecState {
    std::mutex mutex;
    std::optional<CodecOpenRecord> lastOpen;
};

// Allocated once and never deleted, so a thread or static destructor that still runs at exit finds
// a live mutex. Being a function-local static, it is also ready whenever g_reset or a codec first
// asks for it, whatever the order of static initialisation.
CodecState& codecState() {
    static CodecState* s = new CodecState;
    return *s;
}

ResetRegistrar g_reset([] {
    std::lock_guard lock(codecState().mutex);
    codecState().lastOpen.reset();
});

using Attributes = std::map<_nuxUID, uint32_t, UIDLess>;

// Shared by both attribute holders. An id that was never set gives NUX_E_INVALIDARG and leaves
// *value as it was, so callers must check the result before reading it.
int32_t ReadAttribute(const Attributes& attributes, const _nuxUID& id, uint32_t* value) {
    if (!value) return NUX_E_POINTER;
    auto found = attributes.find(id);
    if (found == attributes.end()) return NUX_E_INVALIDARG;
    *value = found->second;
    return NUX_S_OK;
}

// Setters store what they are given without checking it; MPEG1L2Codec::Open judges the
// combination. Attributes live in a map of their own and join the rest only in Record().
class DataFormat : public SimObject<ICodecDataFormat> {
public:
    // Appends, so order and duplicates count: Open compares the whole list with 1, 2, 2, 4 and
    // refuses a list with the same values in another order.
    int32_t AddFormatSetting(uint32_t value) override {
        m_record.settings.push_back(value);
        return NUX_S_OK;
    }
    int32_t SetSampleRateFlags(uint32_t flags) override {
        m_record.sampleRateFlags = flags;
        return NUX_S_OK;
    }
    int32_t SetChannelFlags(uint32_t flags) override {
        m_record.channelFlags = flags;
        return NUX_S_OK;
    }
    int32_t SetAttribute(const _nuxUID& id, uint32_t value) override {
        m_attributes[id] = value;
        return NUX_S_OK;
    }
    int32_t SetBooleanAttribute(const _nuxUID& id, bool value) override {
        return SetAttribute(id, value ? 1 : 0);
    }
    // Keeps the bit pattern: -1 is stored as 4294967295, and a reader that casts it back to
    // int32_t gets -1 again.
    int32_t SetSignedAttribute(const _nuxUID& id, int32_t value) override {
        return SetAttribute(id, static_cast<uint32_t>(value));
    }
    int32_t GetAttribute(const _nuxUID& id, uint32_t* value) override {
        return ReadAttribute(m_attributes, id, value);
    }

    // An unset attribute reads as the fallback. Open leans on this: a missing bit rate or sample
    // format becomes 0 and is refused along with the invalid values.
    uint32_t Attribute(const _nuxUID& id, uint32_t fallback = 0) const {
        auto found = m_attributes.find(id);
        return found == m_attributes.end() ? fallback : found->second;
    }
    bool Has(const _nuxUID& id) const { return m_attributes.count(id) != 0; }
    // Returns a copy with the attributes merged in under their text ids. m_record itself never
    // receives them, so Settings() is no place to look for an attribute.
    CodecFormatRecord Record() const {
        CodecFormatRecord record = m_record;
        for (const auto& [id, value] : m_attributes) record.attributes[NUXUIDToString(id)] = value;
        return record;
    }
    const CodecFormatRecord& Settings() const { return m_record; }

private:
    CodecFormatRecord m_record;
    Attributes m_attributes;
};

// Holds plane pointers and sizes but neither copies nor frees the memory. The caller must keep
// each plane's memory alive until the Encode that uses it has returned.
class BufferDescriptor : public SimObject<ICodecBufferDescriptor> {
public:
    struct Plane {
        void* data;
        uint32_t bytes;
    };

    // A null pointer is accepted only with zero bytes. Setting the same plane number again
    // replaces the earlier entry.
    int32_t SetPlane(uint32_t plane, void* data, uint32_t bytes) override {
        if (!data && bytes != 0) return NUX_E_POINTER;
        m_planes[plane] = {data, bytes};
        return NUX_S_OK;
    }
    int32_t ClearPlanes() override {
        m_planes.clear();
        return NUX_S_OK;
    }
    int32_t SetAttribute(const _nuxUID& id, uint32_t value) override {
        m_attributes[id] = value;
        return NUX_S_OK;
    }
    int32_t GetAttribute(const _nuxUID& id, uint32_t* value) override {
        return ReadAttribute(m_attributes, id, value);
    }

    // The pointer refers into the map: it holds until that plane is cleared, and setting the plane
    // again changes what it shows.
    const Plane* Find(uint32_t plane) const {
        auto found = m_planes.find(plane);
        return found == m_planes.end() ? nullptr : &found->second;
    }
    // Encode takes an input without planes as the request to flush. A plane of zero bytes still
    // counts as a plane, so it does not flush.
    bool Empty() const { return m_planes.empty(); }

private:
    std::map<uint32_t, Plane> m_planes;
    Attributes m_attributes;
};

struct RateFlag {
    uint32_t flag;
    int rate;
};
constexpr RateFlag kRateFlags[] = {{0x1, 8000},   {0x2, 11025},  {0x4, 16000},
                                   {0x8, 22050},  {0x10, 24000}, {0x20, 32000},
                                   {0x40, 44100}, {0x80, 48000}, {0x100, 96000}};

// Matches the whole value, not single bits: 0x40 gives 44100, but 0x60 matches no entry and gives
// 0, which Open refuses. Layer II has no 96 kHz, so a rate found here may still be turned down by
// twolame_init_params.
int RateOfFlag(uint32_t flag) {
    for (const RateFlag& entry : kRateFlags) {
        if (entry.flag == flag) return entry.rate;
    }
    return 0;
}

// The 0 for an unknown format must be refused before encoding, since Encode and Convert divide by
// this size. Open does so.
int BytesOfSampleFormat(uint32_t format) {
    switch (format) {
        case 0x80:
            return 1;
        case 0x10:
            return 2;
        case 0x100:
            return 4;
        default:
            return 0;
    }
}

// The flags are compared as a whole, so 0x9 is neither stereo nor mono and gives 0.
int ChannelsOfFlags(uint32_t flags) {
    switch (flags) {
        case 0x1:
            return 2;
        case 0x8:
            return 1;
        default:
            return 0;
    }
}

struct TwolameDeleter {
    // twolame_close wants the address of the pointer so that it can null it; here that is only the
    // local parameter, which is enough for unique_ptr.
    void operator()(twolame_options* options) const { twolame_close(&options); }
};

// Use is Open once, Encode for each block of PCM, then Encode with an empty input to collect what
// twolame still holds. The encoder and scratch buffers have no lock, so calls on one object must
// not overlap.
class MPEG1L2Codec : public SimObject<IAudioCodec> {
public:
    // The encoder is stored only as the last step, so a failed Open leaves the codec closed and
    // can be tried again. After a success, another Open gives NUX_E_UNEXPECTED.
    int32_t Open(ICodecDataFormat* input, ICodecDataFormat* output) override {
        if (auto scripted = TakeScripted(NuxCall::CodecOpen)) return *scripted;
        if (!input || !output) return NUX_E_POINTER;
        if (m_options) return NUX_E_UNEXPECTED;
        // Only formats made by this host can be read.
        auto* in = dynamic_cast<DataFormat*>(input);
        auto* out = dynamic_cast<DataFormat*>(output);
        if (!in || !out) return NUX_E_INVALIDARG;
        {
            // Recorded before the checks below, so LastCodecOpen also shows formats that are then
            // refused. The block ends the lock before the encoder is set up.
            std::lock_guard lock(codecState().mutex);
            codecState().lastOpen = CodecOpenRecord{in->Record(), out->Record()};
        }
        const std::vector<uint32_t> layerII{1, 2, 2, 4};
        const int rate = RateOfFlag(out->Settings().sampleRateFlags);
        m_channels = ChannelsOfFlags(out->Settings().channelFlags);
        m_bytesPerSample = BytesOfSampleFormat(in->Attribute(CodecAttr_SampleFormat));
        const uint32_t bitRate = out->Attribute(CodecAttr_BitRate);
        // Input and output must agree on rate and channels because nothing here resamples or
        // mixes. The bit rate must be whole kilobits, as twolame takes it in those: 192000 is
        // passed on as 192, while 192500 is refused.
        if (out->Settings().settings != layerII || rate == 0 ||
            in->Settings().sampleRateFlags != out->Settings().sampleRateFlags || m_channels == 0 ||
            in->Settings().channelFlags != out->Settings().channelFlags || m_bytesPerSample == 0 ||
            bitRate == 0 || bitRate % 1000 != 0 ||
            out->Attribute(CodecAttr_SamplesPerFrame) != 1152 ||
            out->Attribute(CodecAttr_CodingBits) != 16) {
            return NUX_E_INVALIDARG;
        }
        // Owned locally at first, so each early return below closes the encoder.
        std::unique_ptr<twolame_options, TwolameDeleter> options(twolame_init());
        if (!options) return NUX_E_OUTOFMEMORY;
        twolame_set_verbosity(options.get(), 0);
        twolame_set_num_channels(options.get(), m_channels);
        twolame_set_in_samplerate(options.get(), rate);
        twolame_set_out_samplerate(options.get(), rate);
        twolame_set_mode(options.get(), m_channels == 2 ? TWOLAME_STEREO : TWOLAME_MONO);
        twolame_set_bitrate(options.get(), static_cast<int>(bitRate / 1000));
        twolame_set_error_protection(options.get(), out->Attribute(CodecAttr_ErrorProtection));
        twolame_set_original(options.get(), out->Attribute(CodecAttr_Original));
        twolame_set_emphasis(options.get(), TWOLAME_EMPHASIS_N);
        twolame_set_padding(options.get(), TWOLAME_PAD_NO);
        // The leading and trailing silence is the export's to decide.
        twolame_set_energy_levels(options.get(), 0);
        // Frames need a padding slot now and then where 144 x bit rate / rate is
        // not whole (44.1 kHz).
        if ((144 * bitRate) % static_cast<uint32_t>(rate) != 0) {
            // Replaces the TWOLAME_PAD_NO set above. At 192000 bit/s and 48000 Hz, 27648000 /
            // 48000 is exactly 576 and no padding is needed; at 44100 Hz it is about 626.9, so
            // frames have to vary between 626 and 627 bytes.
            twolame_set_padding(options.get(), TWOLAME_PAD_ALL);
        }
        // Must follow all the setters, since it checks the combined settings and prepares the
        // encoder from them.
        if (twolame_init_params(options.get()) != 0) return NUX_E_INVALIDARG;
        m_largestFrame = out->Attribute(CodecAttr_LargestFrameBytes);
        m_options = std::move(options);
        return NUX_S_OK;
    }

    // Input may be any number of whole samples. twolame keeps a partial frame for later, so
    // success with 0 coded bytes is normal; the caller reads the amount from CodecAttr_CodedBytes
    // on the output.
    int32_t Encode(ICodecBufferDescriptor* input, ICodecBufferDescriptor* output) override {
        if (auto scripted = TakeScripted(NuxCall::CodecEncode)) return *scripted;
        if (!input || !output) return NUX_E_POINTER;
        if (!m_options) return NUX_E_UNEXPECTED;
        auto* in = dynamic_cast<BufferDescriptor*>(input);
        auto* out = dynamic_cast<BufferDescriptor*>(output);
        if (!in || !out) return NUX_E_INVALIDARG;
        // Checked before twolame sees any samples, so a refused output buffer does not lose input.
        // The required size is the largest frame announced at Open.
        const BufferDescriptor::Plane* target = out->Find(kCodecOutputPlane);
        if (!target || !target->data || target->bytes < m_largestFrame) return NUX_E_INVALIDARG;
        auto* bytes = static_cast<unsigned char*>(target->data);
        const int size = static_cast<int>(target->bytes);
        int coded = 0;
        if (in->Empty()) {
            // Pads the buffered remainder with silence to a full frame and writes it out.
            coded = twolame_encode_flush(m_options.get(), bytes, size);
        } else {
            const BufferDescriptor::Plane* first = in->Find(kCodecInputPlaneFirst);
            // For mono the first plane stands in for the second, so the checks and the two-channel
            // call below serve both cases.
            const BufferDescriptor::Plane* second =
                m_channels == 2 ? in->Find(kCodecInputPlaneSecond) : first;
            // Both channels must hold the same number of whole samples: 4608 bytes of 2-byte
            // samples make 2304, while 4606 bytes of 4-byte samples are refused.
            if (!first || !second || first->bytes != second->bytes ||
                first->bytes % m_bytesPerSample != 0) {
                return NUX_E_INVALIDARG;
            }
            const int samples = static_cast<int>(first->bytes / m_bytesPerSample);
            Convert(*first, m_left);
            Convert(*second, m_right);
            coded = twolame_encode_buffer(m_options.get(), m_left.data(), m_right.data(), samples,
                                          bytes, size);
        }
        if (coded < 0) return NUX_E_FAIL;
        return out->SetAttribute(CodecAttr_CodedBytes, static_cast<uint32_t>(coded));
    }

private:
    // Little-endian signed PCM of the input's size to 16 bits.
    void Convert(const BufferDescriptor::Plane& plane, std::vector<short>& pcm) const {
        const auto* bytes = static_cast<const uint8_t*>(plane.data);
        const size_t n = plane.bytes / m_bytesPerSample;
        // The vectors are members, so later blocks of the same size reuse their memory.
        pcm.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* s = bytes + i * m_bytesPerSample;
            switch (m_bytesPerSample) {
                case 1:
                    // Scales to the full 16-bit range: byte 0x80 is -128 and becomes -32768, 0x7F
                    // becomes 32512.
                    pcm[i] = static_cast<short>(static_cast<int8_t>(s[0]) * 256);
                    break;
                case 2:
                    // Put together byte by byte, so neither the alignment of the plane nor the
                    // host's byte order matters.
                    pcm[i] = static_cast<short>(uint16_t(s[0] | (s[1] << 8)));
                    break;
                default:
                    // Keeps the upper half and drops the rest without rounding: bytes 78 56 34 12
                    // (hex) become 0x1234.
                    pcm[i] = static_cast<short>(uint16_t(s[2] | (s[3] << 8)));
                    break;
            }
        }
    }

    // Null until Open succeeds, which is how Open and Encode tell whether the codec is open.
    std::unique_ptr<twolame_options, TwolameDeleter> m_options;
    int m_channels = 0;
    int m_bytesPerSample = 0;
    uint32_t m_largestFrame = 0;
    std::vector<short> m_left;
    std::vector<short> m_right;
};

constexpr _nuxUID kDataFormatImplClassId = NUXUIDFromString("5D0E3C41-2B7A-4C55-9E0F-6A1B2C3D4E21");
constexpr _nuxUID kBufferDescriptorImplClassId =
    NUXUIDFromString("5D0E3C41-2B7A-4C55-9E0F-6A1B2C3D4E22");
constexpr _nuxUID kMPEG1L2CodecImplClassId =
    NUXUIDFromString("5D0E3C41-2B7A-4C55-9E0F-6A1B2C3D4E23");

template <class Object>
NUXPtr<INUXClassFactory> NewFactory() {
    return NUXPtr<INUXClassFactory>(new SimClassFactory<Object>());
}

}  // namespace

void AddCodecClasses(const BuiltInClassAdder& add) {
    add(NewBuiltInDefinition(CLSID_CodecUncompressedDataFormat, kDataFormatImplClassId,
                             u"Uncompressed Data Format"),
        kDataFormatImplClassId, NewFactory<DataFormat>());
    // Both formats are made by the one implementation class.
    add(NewBuiltInDefinition(CLSID_CodecCompressedDataFormat, kDataFormatImplClassId,
                             u"Compressed Data Format"),
        kDataFormatImplClassId, NewFactory<DataFormat>());
    add(NewBuiltInDefinition(CLSID_CodecBufferDescriptor, kBufferDescriptorImplClassId,
                             u"Buffer Descriptor"),
        kBufferDescriptorImplClassId, NewFactory<BufferDescriptor>());
    add(NewBuiltInDefinition(CLSID_MPEG1L2AudioCodec, kMPEG1L2CodecImplClassId,
                             u"MPEG-1 Layer II Audio Codec"),
        kMPEG1L2CodecImplClassId, NewFactory<MPEG1L2Codec>());
}

}  // namespace qelsim::nuxsim

namespace qelsim {

// Returns a copy made under the lock, so the caller can keep it across a later Open or reset.
std::optional<CodecOpenRecord> LastCodecOpen() {
    using namespace nuxsim;
    std::lock_guard lock(codecState().mutex);
    return codecState().lastOpen;
}

}  // namespace qelsim
