/*
 * Turns project frames into AVI frames at the AVI file's own rate and writes them through the
 * stream taken over from the bound locator. PreLoad must run before the first ProcessSample: it
 * reads the AVI rate, resets the counters and gives the stream the source geometry. ProcessSample
 * then compares where a project frame is due with the next AVI position to fill, both in
 * hundredths of an AVI frame. Positions rest on the strategy's own frame count, so dropped frames
 * must be delivered too, in order.
 */
#include "ImportExport/AVIExport/AVIExpConsumer.h"

#include <memory>

#include "core/Fixed16.h"
#include "core/FourCC.h"
#include "core/Progress.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/Attributes.h"
#include "engine/NVSVideoSample.h"
#include "engine/PlayThing.h"
#include "engine/ProjectGlobals.h"

#include "base/ErrorBoundary.h"

namespace {

// The project rate in hundredths of a frame per second.
uint64_t ProjectRateHundredths() {
    // The cast cuts off the remainder: 30000/1001 frames per second gives 2997, and a rate below
    // 0.01 gives 0, which must be rejected before it divides.
    return static_cast<uint64_t>(AVIVideoExpConsumerStrategy::GetTargetEditRate() * 100.0);
}

template <class Body>
void Guarded(Body&& body) {
    const XError kept = QEL_GUARD(body);
    if (!kept.IsEmpty()) xraisexerror(kept);
}

}  // namespace

AVIVideoExpConsumerStrategy::AVIVideoExpConsumerStrategy(AAVIVideoLocator* locator,
                                                         IExportSetting* setting)
    : VideoExportStrategy(setting, FourCC("R888")) {
    Bind(locator);
}

AVIVideoExpConsumerStrategy::~AVIVideoExpConsumerStrategy() {
    // OpenStream handed the stream over, so the locator will not dispose of it; the stream's
    // destructor clears the locator's pointer to it.
    if (mp_stream) mp_stream->Dispose();
    mp_stream = nullptr;
}

void AVIVideoExpConsumerStrategy::Bind(AAVIVideoLocator* locator) {
    mp_locator = locator;
    if (locator == nullptr) +XError(kAVIErrOpenStream);
    if (!locator->Exists()) locator->CreateFile(0);
    mp_stream = locator->OpenStream(4, 0);
    if (mp_stream == nullptr) +XError(kAVIErrOpenStream);
    m_sourceCompression = mp_stream->UsesSourceCompression();
}

AVIVideoExpConsumerStrategy* NewAVIVideoExpConsumerStrategy(AAVIVideoLocator* locator,
                                                            IExportSetting* setting) {
    return new AVIVideoExpConsumerStrategy(locator, setting);
}

double AVIVideoExpConsumerStrategy::GetTargetEditRate() {
    return EditRateFromExactEditRate(
        QelTargetFormat::TargetRate::GetExactRateFromTrueRate(Qel_gTargetFormat().trueRate));
}

void AVIVideoExpConsumerStrategy::PreLoad(APlayer*, const videoVitals_t& vitals,
                                          const VideoInfo_t& info) {
    Guarded([&] {
        // The project rate divides every due position.
        if (ProjectRateHundredths() == 0) +XError(kAVIErrProjectRate);
        m_nextAviPosition = 0;
        const auto rate16 = static_cast<NvFixed16>(mp_locator->GetFrameRate16());
        m_aviRate = static_cast<uint32_t>(NvFix2Long16(NvFixedMul16(rate16, NvLong2Fix16(100))));
        m_aviStep = 100;
        AVI_SetFieldAlignment(info.fieldAlignment);
        AVI_SetFrameIsFieldOneTopped(info.fieldOneTopped);
        const int32_t fields = vitals.fieldCount;
        if (fields < 1) +XError("CORE_INVALID_VALUE").AddParam("str valName", "field count");
        // The field count is checked first because it divides the height: 1080 lines in 2 fields
        // give 540 lines per field.
        mp_stream->SetGeometry(fields, info.height / fields, info.width, info.blankTop,
                               info.blankBottom, info.frameLayout);
        m_projectFrameCount = 0;
    });
}

void AVIVideoExpConsumerStrategy::ProcessSample(char* data, const videoVitals_t&,
                                                const VideoInfo_t&, int32_t current, int32_t total,
                                                NVS::AVideoSample* sample) {
    Guarded([&] { Process(data, current, total, sample); });
}

uint32_t AVIVideoExpConsumerStrategy::DuePosition(int32_t projectFrame,
                                                  uint64_t projectRate) const {
    const auto frame = static_cast<uint64_t>(static_cast<int64_t>(projectFrame));
    // Adding half the divisor rounds to the nearest hundredth: from 30 to 25 frames per second,
    // frame 2 is due at 501500 / 3000 = 167. The product needs 64 bits; at an AVI rate of 30 it
    // outgrows 32 bits after 14316 project frames.
    return static_cast<uint32_t>((frame * m_aviRate * 100 + projectRate / 2) / projectRate);
}

void AVIVideoExpConsumerStrategy::Process(char* data, int32_t current, int32_t total,
                                          NVS::AVideoSample* sample) {
    const uint64_t projectRate = ProjectRateHundredths();
    if (projectRate == 0) +XError(kAVIErrProjectRate);
    bool written = false;
    // The first copy converts the frame; every repeat writes that result.
    auto emit = [&] {
        if (!written) {
            DisplayTherm(stx_func("Creating AVI File"), current, total, true);
            const uint32_t size =
                sample != nullptr ? static_cast<uint32_t>(sample->GetDataSize(1)) : 0;
            mp_stream->WriteFrame(data, size);
            written = true;
        } else {
            mp_stream->RepeatFrame();
        }
        m_nextAviPosition += m_aviStep;
    };
    const uint32_t due = DuePosition(m_projectFrameCount, projectRate);
    // From 25 to 30 frames per second, frames 0 to 4 are due at 0, 120, 240, 360 and 480 and are
    // written once each; frame 5 is due at 600 with 500 next, so it is written twice. From 50 to
    // 25, frame 1 is due at 50 with 100 next and is dropped.
    if (due >= m_nextAviPosition) {
        do {
            emit();
        } while (due >= m_nextAviPosition);
    }
    // The last frame lasts to the end of the range: the AVI frames due before
    // the range ends show it too.
    if (current + 1 == total) {
        // The end itself is excluded: five frames from 25 to 30 end at 600 with 500 next, so one
        // more copy makes six AVI frames.
        const uint32_t end = DuePosition(m_projectFrameCount + 1, projectRate);
        while (end > m_nextAviPosition) emit();
    }
    ++m_projectFrameCount;
}

bool AVIVideoExpConsumerStrategy::CheckCompressionType(PlayThing* thing, uint32_t, bool*) {
    if (thing == nullptr) return false;
    if (m_sourceCompression) {
        // Source-compressed material passes when it can be produced in at least one of these
        // types; otherwise it must be available uncompressed.
        for (uint32_t code : {FourCC("JFIF"), FourCC("AUNC"), FourCC("DV/C")}) {
            if (thing->CanUProduce(QEL::kAttrCompressionType, &code)) return true;
        }
        return false;
    }
    uint32_t none = FourCC("NONE");
    return thing->CanUProduce(QEL::kAttrCompressionType, &none);
}
