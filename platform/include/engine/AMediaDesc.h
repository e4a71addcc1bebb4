#pragma once

// A media descriptor: what a file mob's media is (video, audio or ANC data),
// its vitals, and whether it is online. The stand-in renders the media from its
// source id: pictures that carry the source id and frame number, a tone per
// channel, and for data media the 436M ANC element of each frame.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/AObject.h"
#include "engine/ExactEditRate.h"
#include "engine/VideoVitals.h"

class AMediaDesc : public AObject {
public:
    // kind: a track kind (kTrackKindVideo, kTrackKindAudio, kTrackKindData).
    static AMediaDesc* New(int16_t kind, ExactEditRate_t rate, int32_t length);

    int16_t GetKind() const { return m_kind; }
    ExactEditRate_t GetExactEditRate() const { return m_rate; }
    int32_t GetLength() const { return m_length; }
    // The id the media is rendered from (unique per descriptor unless set).
    uint32_t GetSourceId() const { return m_sourceId; }
    void SetSourceId(uint32_t id) { m_sourceId = id; }

    const videoVitals_t& GetVideoVitals() const { return m_videoVitals; }
    void SetVideoVitals(const videoVitals_t& vitals) { m_videoVitals = vitals; }
    const audioVitals_t& GetAudioVitals() const { return m_audioVitals; }
    void SetAudioVitals(const audioVitals_t& vitals) { m_audioVitals = vitals; }

    bool IsOnline() const { return m_online; }
    void SetOnline(bool online) { m_online = online; }
    // Only a proxy (low-resolution) form of the media is at hand; it plays.
    bool IsProxyOnly() const { return m_proxyOnly; }
    void SetProxyOnly(bool proxyOnly) { m_proxyOnly = proxyOnly; }

    const std::string& GetFileName() const { return m_fileName; }  // UTF-8
    void SetFileName(std::string name) { m_fileName = std::move(name); }

    // Data media: the frame's ANC element (a KL-wrapped 436M element); a frame
    // without one of its own gives the stand-in's tag element of the source id
    // and frame.
    void SetANCElement(int32_t frame, std::vector<uint8_t> element);
    std::vector<uint8_t> GetANCElement(int32_t frame) const;

private:
    AMediaDesc(int16_t kind, ExactEditRate_t rate, int32_t length);

    int16_t m_kind;
    ExactEditRate_t m_rate;
    int32_t m_length;
    uint32_t m_sourceId;
    videoVitals_t m_videoVitals;
    audioVitals_t m_audioVitals;
    bool m_online = true;
    bool m_proxyOnly = false;
    std::string m_fileName;
    std::vector<std::vector<uint8_t>> m_ancElements;
};
