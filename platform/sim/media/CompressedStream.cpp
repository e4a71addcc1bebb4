// The engine's compressed streams: which encoder a compression is, and the
// pull loop over it. Every play that hands coded pictures to a consumer gets
// them here.

#include <cmath>
#include <deque>
#include <string>

#include "core/XError.h"
#include "engine/AVCLongExportSetting.h"
#include "engine/MPEGExportSetting.h"
#include "engine/VCInfo.h"
#include "kov/KOVWrapper.h"
#include "qelsim/MediaStream.h"

namespace qelsim {
namespace {

constexpr int32_t kAssumedBFrames = 2;

// Frame rates as rationals: the NTSC family over 1001, the others whole.
void RateOf(double rate, int32_t& num, int32_t& den) {
    const double ntsc = rate * 1001.0;
    if (std::abs(ntsc - std::round(ntsc)) < 1e-3 * 1001.0 &&
        std::abs(rate - std::round(rate)) > 1e-3) {
        num = int32_t(std::lround(ntsc));
        den = 1001;
    } else {
        num = int32_t(std::lround(rate));
        den = 1;
    }
}

void SetAspect(EncoderSettings& s, uint32_t aspectRatio) {
    s.aspectNum = aspectRatio == 1 ? 4 : 16;
    s.aspectDen = aspectRatio == 1 ? 3 : 9;
}

std::optional<EncoderSettings> FromTable(const VCInfo& vc) {
    const bool interlaced = !vc.IsProgressive();
    const int32_t width = vc.GetStoredWidth();
    const int32_t height = vc.GetDisplayHeight() * (interlaced ? 2 : 1);
    int32_t num = 0, den = 1;
    RateOf(vc.GetFrameRate(), num, den);
    if (vcIsAVCLongGOP(vc.GetID())) {
        EncoderSettings s = AvcSettings(width, height, num, den, vc.GetBitRate(), vc.GetGOPLength(),
                                        kAssumedBFrames, ChromaFormat::k420, interlaced);
        SetAspect(s, vc.GetAspectRatio());
        return s;
    }
    const bool is422 = vc.GetProfile() == kVCProfile_422;
    // The constant-rate members of the family: 25 Mbit/s and 4:2:2 50 Mbit/s.
    const bool cbr = is422 || vc.GetBitRate() == 25'000'000;
    EncoderSettings s =
        Mpeg2LongGopSettings(width, height, num, den, interlaced, vc.GetBitRate(), cbr,
                             is422 ? ChromaFormat::k422 : ChromaFormat::k420, vc.GetGOPLength());
    SetAspect(s, vc.GetAspectRatio());
    return s;
}

// The VC-3 profile of a Hexor family the engine encodes.
std::optional<Vc3Profile> Vc3ProfileOf(const std::string& family) {
    if (family == "Hexon LB") return Vc3Profile::Lb;
    if (family == "Hexon SQ") return Vc3Profile::Sq;
    if (family == "Hexon HQ") return Vc3Profile::Hq;
    if (family == "Hexon HQX") return Vc3Profile::Hqx;
    return std::nullopt;
}

std::optional<EncoderSettings> FromToolkit(const KOVWrapper::DynamicCompression& dc) {
    const bool interlaced = dc.GetProgressive() != 1;
    const auto width = int32_t(dc.GetDisplayWidth());
    const auto height = int32_t(dc.GetDisplayHeight()) * (interlaced ? 2 : 1);
    const codecs::rational_t rate = dc.GetSampleRateAsRational();
    if (dc.IsHexor()) {
        const std::optional<Vc3Profile> profile = Vc3ProfileOf(dc.GetFamilyName());
        if (!profile) return std::nullopt;
        return Vc3Settings(width, height, rate.num, rate.den, *profile, interlaced);
    }
    std::string gopText = dc.GetValue("max_gop_size", false);
    if (gopText.empty()) gopText = dc.GetValue("max_gop_size_limit", true);
    const int32_t gop = dc.IsLongGOP() ? std::max(1, std::atoi(gopText.c_str())) : 1;
    const auto bitRate = int64_t(dc.GetMaxBitRate());
    const ChromaFormat chroma =
        dc.GetProfile() == kVCProfile_422 ? ChromaFormat::k422 : ChromaFormat::k420;
    EncoderSettings s;
    if (dc.IsAVC()) {
        s = AvcSettings(width, height, rate.num, rate.den, bitRate, gop, kAssumedBFrames, chroma,
                        interlaced);
    } else {
        s = Mpeg2LongGopSettings(width, height, rate.num, rate.den, interlaced, bitRate,
                                 chroma == ChromaFormat::k422, chroma, gop);
        if (gop == 1) s.bFrames = 0;
    }
    SetAspect(s, dc.GetAspectRatio());
    return s;
}

class EncoderStream : public CompressedStream {
public:
    EncoderStream(const EncoderSettings& settings, const CompressedStreamRequest& request)
        : m_encoder(settings),
          m_frames(request.frameCount),
          m_picture(request.picture),
          m_buffer(PictureBytes(m_encoder.InputLayout())) {}

    bool Next(CodedPicture& out) override {
        while (m_ready.empty()) {
            if (m_next < m_frames) {
                m_picture(m_next++, m_encoder.InputLayout(), m_buffer.data());
                Keep(m_encoder.Encode(m_buffer.data()));
            } else if (!m_flushed) {
                m_flushed = true;
                Keep(m_encoder.Flush());
            } else {
                return false;
            }
        }
        out = std::move(m_ready.front());
        m_ready.pop_front();
        return true;
    }

    const EncoderSettings& Settings() const override { return m_encoder.Settings(); }

private:
    void Keep(std::vector<CodedPicture>&& pictures) {
        for (auto& p : pictures) m_ready.push_back(std::move(p));
    }

    VideoEncoder m_encoder;
    int64_t m_frames;
    std::function<void(int64_t, const PictureLayout&, uint8_t*)> m_picture;
    std::vector<uint8_t> m_buffer;
    std::deque<CodedPicture> m_ready;
    int64_t m_next = 0;
    bool m_flushed = false;
};

}  // namespace

std::optional<EncoderSettings> EncoderSettingsForCompression(uint32_t vcid,
                                                             videoFormat_t videoFormat) {
    const bool pal = videoFormat == kVideoFormat_PAL;
    const bool sd = pal || videoFormat == kVideoFormat_NTSC;
    switch (vcid) {
        case 140:
        case 141:
            if (!sd || pal != (vcid == 141)) return std::nullopt;
            return DvSettings(25, pal);
        case 160:
        case 161:
        case 162:
            if (!sd) return std::nullopt;
            return D10Settings(vcid == 160 ? 50 : vcid == 161 ? 40 : 30, pal);
        default:
            break;
    }
    if (KOVWrapper::IsVCIDDynamic(vcid)) {
        const KOVWrapper::DynamicCompression dc(vcid);
        if (!dc.IsValid()) return std::nullopt;
        return FromToolkit(dc);
    }
    const VCInfo* vc = VCInfo::Get(vcid, videoFormat);
    if (!vc || !vc->IsLongGOP()) return std::nullopt;
    return FromTable(*vc);
}

std::optional<EncoderSettings> EncoderSettingsForSplicer(const SplicerSetting& setting) {
    if (const auto* avc = dynamic_cast<const AVCLongExportSetting*>(&setting)) {
        return EncoderSettingsForCompression(avc->GetVCID(), avc->GetVideoFormat());
    }
    const auto* mpeg = dynamic_cast<const MPEGExportSetting*>(&setting);
    if (!mpeg) return std::nullopt;
    std::optional<EncoderSettings> s;
    switch (mpeg->GetHDVType()) {
        case MPEGExportSetting::kHDV720p2997:
            s = HdvSettings(720, 30000, 1001);
            break;
        case MPEGExportSetting::kHDV1080i25:
            s = HdvSettings(1080, 25, 1);
            break;
        case MPEGExportSetting::kHDV1080i2997:
            s = HdvSettings(1080, 30000, 1001);
            break;
        case MPEGExportSetting::kHDV720p50:
            s = HdvSettings(720, 50, 1);
            break;
        case MPEGExportSetting::kHDV720p25:
            s = HdvSettings(720, 25, 1);
            break;
        case MPEGExportSetting::kHDV720p5994:
            s = HdvSettings(720, 60000, 1001);
            break;
        default:
            s = EncoderSettingsForCompression(mpeg->GetVCID(), mpeg->GetVideoFormat());
    }
    if (!s || s->codec != VideoCodec::Mpeg2) return std::nullopt;
    const MPEGExportSetting::ExportOptions& options = MPEGExportSetting::s_exportSetting;
    if (!options.observeVBV) s->vbvBits = 0;
    s->sceneDetection = options.sceneDetection;
    const timecode_t& tc = mpeg->GetStartingTimeCode();
    char text[16];
    if (tc.fps != 0 && TCToStr(tc, text, sizeof text, 0)) s->gopTimecode = text;
    return s;
}

CodedRaster CodedRasterOf(const SplicerSetting& setting) {
    const auto s = EncoderSettingsForSplicer(setting);
    if (!s) return {};
    const bool topFirst = !s->interlaced || s->topFieldFirst;
    return {int16_t(s->width), int16_t(s->height), int16_t(topFirst ? 1 : 2)};
}

std::unique_ptr<CompressedStream> OpenCompressedStream(const CompressedStreamRequest& request) {
    auto unable = [&](const char* what) {
        +XError("CORE_UNABLE_TO_DO")
             .AddParam("str what", what)
             .AddParam("uint32 vcid", request.compressionId);
    };
    if (!request.picture || request.frameCount < 0) unable("a stream without pictures");
    std::optional<EncoderSettings> settings = request.settings;
    if (!settings)
        settings = EncoderSettingsForCompression(request.compressionId, request.videoFormat);
    if (!settings) unable("encode this compression");
    return std::make_unique<EncoderStream>(*settings, request);
}

}  // namespace qelsim
