// The video export consumer: picture negotiation and per-frame delivery.

#include <algorithm>
#include <deque>
#include <iterator>
#include <optional>

#include "core/XError.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/NVSVideoSample.h"
#include "engine/PlayThing.h"
#include "engine/SequenceQueries.h"
#include "engine/SplicerSetting.h"
#include "engine/VCInfo.h"
#include "qelsim/FrameSource.h"
#include "qelsim/Media.h"
#include "qelsim/MediaEncode.h"
#include "qelsim/MediaStream.h"

#include "../core/DeferredTaskExecutor.h"
#include "EngineState.h"
#include "Log.h"
#include "MediaRender.h"
#include "PlaySession.h"
#include "UnableToDo.h"

using qelsim::engine::Format;
using qelsim::engine::Log;

namespace {

// Takes the highest byte first: i = 0 shifts by 24 and i = 3 by 0, so 0x4652414D reads "FRAM".
std::string FourCCText(uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(code >> (24 - 8 * i));
    return text;
}

// The engine's own Hexor compressions (1235 LB to 1238 HQX) are VC-3 intra
// pictures of the consumer's raster at the sequence's rate; 1239 (4:4:4) is
// not coded here.
std::optional<qelsim::EncoderSettings> LegacyHexorSettings(uint32_t vcid,
                                                           const videoVitals_t& vitals,
                                                           ExactEditRate_t rate) {
    // Indexed by vcid - 1235, so the order must follow the ids: 1235 takes Lb, 1238 takes Hqx.
    static constexpr qelsim::Vc3Profile kProfiles[] = {
        qelsim::Vc3Profile::Lb, qelsim::Vc3Profile::Sq, qelsim::Vc3Profile::Hq,
        qelsim::Vc3Profile::Hqx};
    // The subtraction is unsigned: an id below 1235 wraps to a huge value and fails the bound, and
    // 1239 gives 4, one past the table. Both leave without settings.
    if (!vcIsNerovaHD(vcid) || vcid - 1235 >= std::size(kProfiles)) return std::nullopt;
    const Rational r = TrueRationalFromExactEditRate(rate);
    const bool interlaced = vitals.fieldCount == 2;
    // The vitals hold the height of one field while the encoder wants the whole picture: 540 with
    // two fields becomes 1080, and 1080 with one field stays.
    return qelsim::Vc3Settings(vitals.width, vitals.fieldHeight * (interlaced ? 2 : 1), r.num,
                               r.den, kProfiles[vcid - 1235], interlaced);
}

// Being noreturn, it lets callers go straight on after a check, as BeginPlay does when it uses
// mp_strategy after the null test.
[[noreturn]] void Unable(const char* action, int32_t value) {
    qelsim::engine::RaiseUnableToDo("GenVideoExpConsumer", "PreLoad", action, value);
}

// The node upstream of the consumer while the strategy negotiates: it answers
// from the test's capability table and remembers what it agreed to.
class NegotiatingPlayThing : public PlayThing {
public:
    explicit NegotiatingPlayThing(bool twoFields)
        : m_caps(qelsim::GetPlayCapabilities()), m_twoFields(twoFields) {}

    // Answer sets m_lastValue before it decides, so the log shows the value asked for on a refusal
    // too.
    bool CanUProduce(uint32_t id, void* value) override {
        const bool yes = Answer(id, value);
        Log("video.CanUProduce(0x%08X,%s)=%d", id, m_lastValue.c_str(), yes ? 1 : 0);
        return yes;
    }

    // Follows the last compression type agreed to, and stays false if the strategy never asks for
    // one. Agreeing to a compression id does not clear it, so Negotiate still delivers an
    // uncompressed picture after "NONE".
    bool uncompressed = false;
    // Zero means that no compression was agreed; Negotiate then delivers an uncompressed picture.
    uint32_t compressionId = 0;
    // Must be set before the strategy asks its first question, because Answer may copy it into
    // compressionId.
    uint32_t sourceCompressionId = 0;
    // This format and the component format below hold when the strategy accepts without asking for
    // another.
    uint32_t pixelFormat = FourCC("Y422");
    QEL::AttrComponentFormat componentFormat = 1;

private:
    // The agreed values change only on a yes, so a refused question leaves the earlier agreement
    // standing. Among several accepted values the last one wins.
    bool Answer(uint32_t id, void* value) {
        m_lastValue = "null";
        if (value == nullptr) return false;
        // Four bytes are read before the id is looked at, so value must point to at least that
        // many even for an id that is then refused.
        const uint32_t code = *static_cast<const uint32_t*>(value);
        m_lastValue = std::to_string(code);
        switch (id) {
            case QEL::kAttrCompressionType:
                m_lastValue = FourCCText(code);
                if (m_caps.compressionTypes.count(code) == 0) return false;
                uncompressed = code == FourCC("NONE");
                // A strategy that asks for a compression type alone gets the
                // source's own compression.
                if (!uncompressed && compressionId == 0) compressionId = sourceCompressionId;
                return true;
            case QEL::kAttrCompressionId:
                if (m_caps.compressionIds.count(code) == 0) return false;
                compressionId = code;
                return true;
            case QEL::kAttrPixelFormat:
                m_lastValue = FourCCText(code);
                if (m_caps.pixelFormats.count(code) == 0) return false;
                pixelFormat = code;
                return true;
            case QEL::kAttrComponentFormat:
                if (m_caps.componentFormats.count(static_cast<int32_t>(code)) == 0) return false;
                componentFormat = static_cast<int32_t>(code);
                return true;
            // The number asked for is only logged; the capability table accepts or refuses page
            // sizes as a whole.
            case QEL::kAttrPageSize:
                return m_caps.acceptsPageSize;
            case QEL::kAttrFrameLayout: {
                // The structure is both question and answer: the code that came in is kept for the
                // log, then overwritten with the layout this node delivers. Writing first would
                // log the answer instead.
                auto* layout = static_cast<QEL::AttrFrameLayout*>(value);
                m_lastValue = FourCCText(layout->code);
                *layout = {m_twoFields ? m_caps.twoFieldLayout : FourCC("FRAM"), -1, false};
                return true;
            }
            default:
                return false;
        }
    }

    qelsim::PlayCapabilities m_caps;
    bool m_twoFields;
    std::string m_lastValue;
};

// Gives back one reference instead of deleting, since the sample deletes itself when its last
// reference goes.
struct SampleRef {
    void operator()(NVS::AVideoSample* sample) const { sample->Release(); }
};
using SamplePtr = std::unique_ptr<NVS::AVideoSample, SampleRef>;

}  // namespace

// The state of one play. BeginPlay replaces it whole with Impl{}, so a new field needs a default
// that suits the start of a play.
struct GenVideoExpConsumer::Impl {
    // Uncompressed makes a picture per frame from m_next; the other two pull from the stream,
    // which keeps its own position.
    enum class Mode { Uncompressed, Compressed, Splicer };
    Mode mode = Mode::Uncompressed;
    // Filled only for uncompressed delivery; a coded picture takes its size from the stream's
    // settings.
    qelsim::PictureLayout layout;
    VideoInfo_t info;
    videoVitals_t vitals;
    // The number of frames to deliver. StepPlay lowers it when the coded stream ends early, and
    // RecuePlay sets it anew.
    int32_t frames = 0;
    int32_t nextRequestId = 1;
    // Keeps PostOp to one call however often StepPlay runs after the last frame; RecuePlay arms it
    // again.
    bool postOpDone = false;
    // Null while the mode is Uncompressed, so only the other modes may use it.
    std::unique_ptr<qelsim::CompressedStream> stream;
    bool avc = false;
    uint32_t compressionId = 0;
    videoFormat_t videoFormat = kVideoFormat_None;
    // Pairs a request with its sample, so that the bytes given to ProcessSample stay alive until
    // the strategy reports the request done.
    struct InFlight {
        VELK::SampleRequest request;
        SamplePtr sample;
    };
    std::deque<InFlight> inFlight;
};

GenVideoExpConsumer::GenVideoExpConsumer(_TrackLabel_t label, const videoVitals_t& vitals,
                                         VideoExportStrategyIntf* strategy,
                                         IExportProgress* progress)
    : mp_impl(std::make_unique<Impl>()),
      m_label(label),
      m_vitals(vitals),
      mp_strategy(strategy),
      mp_progress(progress) {}

// Defaulted here because the unique_ptr needs the complete Impl to delete it.
GenVideoExpConsumer::~GenVideoExpConsumer() = default;

GenVideoExpConsumer* GenVideoExpConsumer::New(_TrackLabel_t label, const videoVitals_t& vitals,
                                              VideoExportStrategyIntf* strategy, bool flag1,
                                              bool flag2, IExportProgress* progress) {
    Log("GenVideoExpConsumer::New(%d.%d,%dx%dx%d,vcid=%u,%d,%d,%s)", label.kind, label.number,
        vitals.width, vitals.fieldHeight, vitals.fieldCount, vitals.compressionId, flag1 ? 1 : 0,
        flag2 ? 1 : 0, progress != nullptr ? "progress" : "null");
    return new GenVideoExpConsumer(label, vitals, strategy, progress);
}

// Holds the play's rate only once BeginPlay has set it. That happens before SetExportConsumer, so
// a strategy may read the rate from that call on.
GenVideoExpConsumer::Rational GenVideoExpConsumer::GetFrameRate() const { return m_rate; }

namespace {

// The consumer's raster: its vitals, else the media's, else the target format's.
videoVitals_t RasterOf(const videoVitals_t& given, ATrackGroup* group, int32_t start) {
    videoVitals_t vitals = given;
    // The given raster counts only as a whole: if one of the three values is zero or less, the
    // others are dropped too.
    if (vitals.width > 0 && vitals.fieldHeight > 0 && vitals.fieldCount > 0) return vitals;
    if (!FindVideoVitals(group, start, &vitals, nullptr)) {
        fillVideoVitals(&vitals, given.compressionId, Qel_gVideoFormat(), Qel_gSourceFormat());
    }
    // The lookup and the fallback both write into vitals, so the compression asked for is put back
    // over whatever they left there.
    vitals.compressionId = given.compressionId;
    return vitals;
}

}  // namespace

// Clears the last play, fixes the rate and raster, then lets the strategy choose the frame count
// and the way of delivery. PreLoad comes last because the vitals and info it receives are settled
// only after the stream is open or the picture negotiated.
void GenVideoExpConsumer::BeginPlay(APlaySession& play) {
    Impl& d = *mp_impl;
    if (mp_strategy == nullptr) Unable("play without a strategy", 0);
    m_next = 0;
    m_done = false;
    // Also drops the stream and the held samples of an earlier play.
    d = Impl{};
    const ExactEditRate_t rate = play.Group()->GetExactEditRate();
    const ::Rational fraction = TrueRationalFromExactEditRate(rate);
    m_rate = {fraction.num, fraction.den};
    d.vitals = RasterOf(m_vitals, play.Group(), play.Start());

    Log("video.SetExportConsumer()");
    mp_strategy->SetExportConsumer(this);
    const int32_t asked = mp_strategy->GetSamplesToRead(play.Length());
    Log("video.GetSamplesToRead(%d)=%d", play.Length(), asked);
    // Keeps the strategy's count within the play: for a length of 100, -1 becomes 0 and 250
    // becomes 100. With 0 the first step goes straight to PostOp. The length itself must not be
    // negative, as clamp needs ordered bounds.
    d.frames = std::clamp(asked, 0, play.Length());

    SplicerSetting* splicer = nullptr;
    const bool wantsSplicer = mp_strategy->NeedSplicer(&splicer);
    Log("video.NeedSplicer()=%d", wantsSplicer ? 1 : 0);
    if (wantsSplicer) {
        // The engine encodes or splices: no picture is negotiated.
        if (splicer == nullptr) Unable("splice without a splicer setting", 0);
        d.mode = Impl::Mode::Splicer;
        OpenStream(play, splicer->GetVCID(), splicer);
    } else {
        Negotiate(play);
    }
    Log("video.PreLoad(%dx%d,%s)", d.info.width, d.info.height,
        FourCCText(d.info.frameLayout.code).c_str());
    mp_strategy->PreLoad(&play.Context(), d.vitals, d.info);
}

void GenVideoExpConsumer::Negotiate(APlaySession& play) {
    Impl& d = *mp_impl;
    const bool twoFields = d.vitals.fieldCount == 2;
    // Lives only for this call, so the strategy must not keep the pointer it gets in the checks
    // below.
    NegotiatingPlayThing thing(twoFields);
    thing.sourceCompressionId = d.vitals.compressionId;
    bool flag = true;
    const bool accepted = mp_strategy->CheckCompressionType(&thing, d.vitals.compressionId, &flag);
    Log("video.CheckCompressionType(%u)=%d", d.vitals.compressionId, accepted ? 1 : 0);
    if (!accepted) Unable("produce the compression the strategy asks for", 0);
    if (!mp_strategy->CheckPixelFormat(&thing)) Unable("produce the pixel format", 0);
    Log("video.CheckPixelFormat()=1");
    if (!mp_strategy->CheckComponentFormat(&thing)) Unable("produce the component format", 0);
    Log("video.CheckComponentFormat()=1");
    // Unlike the three checks before it, a refusal here is only logged and the play goes on.
    const bool page = mp_strategy->CheckPageSize(&thing);
    Log("video.CheckPageSize()=%d", page ? 1 : 0);
    const QEL::AttrFrameLayout required = mp_strategy->GetRequiredFrameLayout(&thing);
    Log("video.GetRequiredFrameLayout()=%s", FourCCText(required.code).c_str());
    mp_strategy->EarlyPreLoad(&thing, &play.Context());
    Log("video.EarlyPreLoad()");

    // A strategy that accepts without naming a compression leaves the id at 0 and gets an
    // uncompressed picture, as does one that settled on "NONE".
    if (thing.compressionId != 0 && !thing.uncompressed) {
        d.mode = Impl::Mode::Compressed;
        // The agreed id may differ from the one asked for; PreLoad and ProcessSample see it
        // through the vitals.
        d.vitals.compressionId = thing.compressionId;
        OpenStream(play, thing.compressionId, nullptr);
        return;
    }

    const qelsim::PlayCapabilities& caps = qelsim::GetPlayCapabilities();
    qelsim::PictureLayout& layout = d.layout;
    layout.pixelFormat = thing.pixelFormat;
    // Component format 1 gives 8 bits and 16 gives 16; whatever else was accepted is delivered
    // with 10.
    layout.componentBits = thing.componentFormat == 1 ? 8 : thing.componentFormat == 16 ? 16 : 10;
    layout.width = d.vitals.width;
    layout.fieldCount = d.vitals.fieldCount;
    layout.blankTop = caps.blankTop;
    layout.blankBottom = caps.blankBottom;
    // The blank lines belong to each field, so they are added before multiplying: 540 lines with
    // 16 above and two fields make 1112, not 1096.
    layout.height = (d.vitals.fieldHeight + caps.blankTop + caps.blankBottom) * layout.fieldCount;
    uint32_t layoutCode = FourCC("FRAM");
    // For two fields, "SPFD" or "SEGF" gives separate fields, "UDEF" leaves the table's own
    // layout, and other requirements give "IFLD". A one-field picture stays "FRAM" whatever is
    // required.
    if (twoFields) {
        layoutCode = caps.twoFieldLayout;
        if (required.code == FourCC("SPFD") || required.code == FourCC("SEGF")) {
            layoutCode = FourCC("SPFD");
        } else if (required.code != FourCC("UDEF")) {
            layoutCode = FourCC("IFLD");
        }
    }
    layout.frameLayout = layoutCode;
    layout.fieldOneTopped = true;
    qelsim::CheckPictureLayout(layout);
    Log("video.Picture(%dx%d,%s,%d bits)", layout.width, layout.height,
        FourCCText(layout.pixelFormat).c_str(), layout.componentBits);

    VideoInfo_t& info = d.info;
    info.width = static_cast<int16_t>(layout.width);
    // Counts the blank lines as well, so a reader must take off blankTop and blankBottom per field
    // to reach the active picture.
    info.height = static_cast<int16_t>(layout.height);
    info.blankTop = layout.blankTop;
    info.blankBottom = layout.blankBottom;
    info.frameLayout = {layoutCode, -1, false};
}

// Opens the encoder and describes the picture from the settings the stream reports, not from the
// vitals. It needs d.frames and d.vitals, so BeginPlay must have set both.
void GenVideoExpConsumer::OpenStream(APlaySession& play, uint32_t compressionId,
                                     const SplicerSetting* splicer) {
    Impl& d = *mp_impl;
    qelsim::CompressedStreamRequest request;
    request.compressionId = compressionId;
    request.videoFormat =
        d.vitals.videoFormat != kVideoFormat_None ? d.vitals.videoFormat : Qel_gVideoFormat();
    // On the splicer path the setting's compression decides the encoder.
    if (splicer != nullptr) {
        request.settings = qelsim::EncoderSettingsForSplicer(*splicer);
    } else {
        // Ids outside 1235 to 1238 get no settings here; the request then carries just the id and
        // the video format.
        request.settings =
            LegacyHexorSettings(compressionId, d.vitals, play.Group()->GetExactEditRate());
    }
    request.frameCount = d.frames;
    // The picture callback outlives this call inside the stream, so it captures these values and
    // neither play nor this. The group and the chooser are held as pointers and must live as long
    // as the stream.
    ATrackGroup* group = play.Group();
    const int32_t start = play.Start();
    const _TrackLabel_t label = m_label;
    const PrecomputeChooser* chooser = play.Context().GetPlayerParams().chooser;
    request.picture = [group, start, label, chooser](
                          int64_t frame, const qelsim::PictureLayout& layout, uint8_t* out) {
        // The stream counts frames from 0 while the track counts from its own origin: with a play
        // starting at 50, frame 3 renders position 53.
        qelsim::engine::RenderTrackPicture(*group, label, start + static_cast<int32_t>(frame),
                                           chooser, layout, out);
    };
    Log("video.OpenCompressedStream(vcid=%u,frames=%d,%s)", compressionId, d.frames,
        splicer != nullptr ? "splicer" : "negotiated");
    d.stream = qelsim::OpenCompressedStream(request);
    d.compressionId = compressionId;
    d.videoFormat = request.videoFormat;
    // Read back from the stream because the settings in the request may be empty.
    const qelsim::EncoderSettings& settings = d.stream->Settings();
    d.avc = settings.codec == qelsim::VideoCodec::Avc;
    d.info.width = static_cast<int16_t>(settings.width);
    d.info.height = static_cast<int16_t>(settings.height);
    d.info.fieldOneTopped = settings.topFieldFirst ? 1 : 0;
    d.info.frameLayout = {settings.interlaced ? FourCC("IFLD") : FourCC("FRAM"), -1, false};
}

namespace {

// The engine's mapper byte of an AVC picture: 0 I, 2 P, 3 B.
uint8_t MapperPictureType(qelsim::PictureType type) {
    switch (type) {
        case qelsim::PictureType::P:
            return 2;
        case qelsim::PictureType::B:
            return 3;
        default:
            return 0;
    }
}

}  // namespace

// Fills the sample for m_next. False comes only from a coded stream that has run out; an
// uncompressed picture can be made for any frame.
bool GenVideoExpConsumer::NextSample(APlaySession& play, NVS::AVideoSample& sample) {
    Impl& d = *mp_impl;
    if (d.mode == Impl::Mode::Uncompressed) {
        NVS::UncompressedFormat format;
        // Maps the bit depth back to a component type: 8 gives 1, 16 gives 16 and 10 gives 2.
        format.componentType = d.layout.componentBits == 8    ? 1
                               : d.layout.componentBits == 16 ? 16
                                                              : 2;
        format.pixelFormat = d.layout.pixelFormat;
        format.width = d.layout.width;
        format.height = d.layout.height;
        format.rowBytes = static_cast<int32_t>(qelsim::PictureRowBytes(d.layout));
        std::vector<uint8_t> pixels(qelsim::PictureBytes(d.layout));
        // A frame source, when one is set, replaces the rendering. It receives the frame counted
        // from 0, while the renderer needs the play's start added.
        if (const qelsim::FrameSource& source = qelsim::GetFrameSource()) {
            source(m_next, d.layout, pixels.data());
        } else {
            qelsim::engine::RenderTrackPicture(*play.Group(), m_label, play.Start() + m_next,
                                               play.Context().GetPlayerParams().chooser, d.layout,
                                               pixels.data());
        }
        sample.SetUncompressed(format, std::move(pixels));
        return true;
    }
    qelsim::CodedPicture picture;
    if (!d.stream->Next(picture)) return false;
    NVS::CompressedFormat format;
    format.compressionId = d.compressionId;
    format.signalStandard = d.videoFormat;
    sample.SetCompressed(format, std::move(picture.bytes));
    // Set anew for each coded picture. Without AVC the mapper fields below are not written, so
    // readers must check this flag first.
    d.info.m_mapperInfoValid = d.avc;
    if (d.avc) {
        d.info.m_pictureType = MapperPictureType(picture.type);
        d.info.m_mapperValue1 = static_cast<uint32_t>(picture.frame);
        d.info.m_mapperValue2 = static_cast<uint32_t>(picture.decodeIndex);
        // Only the low eight bits fit the field: a temporal reference of 257 is stored as 1.
        d.info.m_mapperByte = static_cast<uint8_t>(picture.temporalReference & 0xFF);
    }
    return true;
}

// Delivers at most one frame per call. True means that something moved: a frame, a finished
// request or the end of the play; false means that the caller gains nothing by stepping again at
// once.
bool GenVideoExpConsumer::StepPlay(APlaySession& play) {
    Impl& d = *mp_impl;
    // Asynchronous requests done since the last step leave the list.
    const size_t before = d.inFlight.size();
    std::erase_if(d.inFlight, [this](const Impl::InFlight& f) {
        return !mp_strategy->IsSampleRequestInProgress(f.request);
    });
    const bool completed = d.inFlight.size() != before;

    // After the last frame the play stays open until the asynchronous requests are done, so PostOp
    // runs only when no sample is in use any more.
    if (m_next >= d.frames) {
        if (!d.inFlight.empty()) {
            play.SetWaitingOnAsyncWork();
            return completed;
        }
        if (!d.postOpDone) {
            d.postOpDone = true;
            Log("video.PostOp()");
            mp_strategy->PostOp();
        }
        m_done = true;
        return true;
    }

    // The frames of an asynchronous strategy are bounded by the executor that
    // runs its work, not by the strategy's pending count.
    const bool async = mp_strategy->IsAsyncExporter();
    const auto inFlight = static_cast<int32_t>(d.inFlight.size());
    const int32_t pending = async ? 0 : inFlight;
    if (async && inFlight >= qelsim::detail::DeferredTaskExecutor::Instance().MaxInFlight()) {
        play.SetWaitingOnAsyncWork();
        return completed;
    }
    // The tests run in this order and stop at the first no, so the strategy is asked about a
    // frame's data only when it wants another sample. The ancillary data of a frame must be
    // delivered before its picture.
    if (!mp_strategy->ShouldContinueToProcessSample(pending) ||
        !mp_strategy->HasDataForFrame(m_next) || !play.ANCDeliveredFor(m_next)) {
        // With nothing in flight the hold-up lies elsewhere, for example in the ancillary data, so
        // the play is not marked as waiting.
        if (inFlight > 0) play.SetWaitingOnAsyncWork();
        return completed;
    }
    // Looked at only when a frame is about to be made, not in steps that return early to wait.
    if (mp_progress != nullptr && mp_progress->IsAborted()) {
        Log("video.Aborted(%d)", m_next);
        +XError("BASE_USER_ABORT");
    }

    // Owned from the start, so the reference is given back on every way out of this function.
    SamplePtr sample(NVS::AVideoSample::New());
    if (!NextSample(play, *sample)) {
        // The encoder gave fewer pictures than frames: the play ends with them.
        d.frames = m_next;
        // The next step finds m_next equal to d.frames and takes the closing path above.
        return true;
    }
    // Comes after the sample is filled, since the strategy reads it, and before ProcessSample,
    // which must get the updated vitals.
    if (mp_strategy->UpdateConsumerVideoVitals(d.vitals, sample.get())) {
        Log("video.UpdateConsumerVideoVitals(vcid=%u)", d.vitals.compressionId);
    }
    VELK::SampleRequest request;
    // Ids start at 1 and run on across a re-cue, so two requests of one play never share an id.
    request.requestId = d.nextRequestId++;
    request.sampleIndex = m_next;
    request.priority = m_next == 0 ? 1 : 0;
    Log("video.ProcessSample(%d/%d,%d bytes)", m_next, d.frames, sample->GetDataSize(1));
    mp_strategy->ProcessSample(reinterpret_cast<char*>(sample->GetData(1)), d.vitals, d.info,
                               m_next, d.frames, sample.get(), request);
    mp_strategy->UpdateProgress();
    // Moves the sample into the list so that it outlives this call; for a synchronous strategy it
    // is released when this function returns.
    if (async) d.inFlight.push_back({request, std::move(sample)});
    ++m_next;
    if (mp_progress != nullptr) mp_progress->SetProgress(m_next, d.frames);
    return true;
}

// The coded stream stays open until the next BeginPlay or the destructor.
void GenVideoExpConsumer::EndPlay(APlaySession&) {
    // Samples still held for asynchronous work go with the play.
    mp_impl->inFlight.clear();
}

// Moves an uncompressed play to another frame and keeps the negotiated layout, so the strategy
// gets no new PreLoad.
void GenVideoExpConsumer::RecuePlay(APlaySession& play, int32_t frame) {
    Impl& d = *mp_impl;
    // Rendered frames are made per frame; a coded stream cannot go back.
    if (d.mode != Impl::Mode::Uncompressed) Unable("re-cue a compressed play", frame);
    d.inFlight.clear();
    // Never below the new position: with a length of 100, frame 120 gives 120 frames, and the next
    // step ends the play instead of delivering. The count from GetSamplesToRead no longer applies.
    d.frames = std::max(frame, play.Length());
    d.postOpDone = false;
    m_next = frame;
    m_done = false;
    Log("video.Recue(%d/%d)", m_next, d.frames);
}
