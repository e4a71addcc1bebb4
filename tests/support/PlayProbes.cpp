/*
 * Decodes the raw audio bytes an exporter receives into signed samples per channel, and drives a
 * play context through a range until it ends.
 */
#include "PlayProbes.h"

#include "engine/APlayContext.h"
#include "engine/ExportPlayerParams.h"

namespace qeltest {

void RecordingAudioExporter::WriteAudioData(const audioVitals_t& vitals, int32_t firstSample,
                                            int32_t channel, char* data, int32_t byteCount) {
    // Recorded before the channel check, so calls with a negative channel appear here although
    // their samples are not kept.
    writes.push_back({firstSample, channel, byteCount / vitals.bytesPerSample});
    if (channel < 0) return;
    if (channels.size() <= static_cast<size_t>(channel)) channels.resize(channel + 1);
    const int32_t bytes = vitals.bytesPerSample;
    for (int32_t i = 0; i + bytes <= byteCount; i += bytes) {
        uint32_t value = 0;
        for (int32_t b = bytes - 1; b >= 0; --b)
            value = (value << 8) | static_cast<uint8_t>(data[i + b]);
        const int shift = 32 - 8 * bytes;
        // Bytes are joined lowest first, then shifted up and back to extend the sign: 24-bit FF FF
        // FF becomes FFFFFF00 and then -1.
        channels[channel].push_back(static_cast<int32_t>(value << shift) >> shift);
    }
}

int64_t PlayRange(ATrackGroup* group, std::vector<AConsumer*> consumers, int32_t start,
                  int32_t length, uint32_t flags, const PrecomputeChooser* chooser) {
    consumers.push_back(nullptr);
    APlayContext* play = APlayContext::New(nullptr, consumers.data(), 1.0);
    // The destructor also runs when a later call throws, so Stop and Dispose still happen, in that
    // order.
    struct Ender {
        APlayContext* play;
        ~Ender() {
            play->Stop();
            play->Dispose();
        }
    } ender{play};
    if (chooser != nullptr) {
        SetPlayerParamsForExport(play, 8, false, Stereoscopic::kSSProjectFormatNone, chooser,
                                 nullptr, nullptr);
    }
    play->SetTrackGroup(group);
    play->SetPlayRange(start, length, flags, 100);
    // The call that answers kPlayEnded is not counted.
    int64_t steps = 0;
    while (play->Step() != APlayContext::kPlayEnded) ++steps;
    return steps;
}

}  // namespace qeltest
