#pragma once

// What the host asks of a RYD export: the compression (a long-GOP VCID), the
// PCM audio format, and whether the marks, only the enabled tracks and a
// re-encode are wanted.

#include <cstdint>

#include "ImportExport/QelExport.h"

class QEL_EXPORT RydExportSetting {
public:
    RydExportSetting(uint32_t vcid, uint32_t audioBitDepth, uint32_t audioSampleRate, bool useMarks,
                     bool useEnabledTracks, bool forceReencode);

    uint32_t GetVCID() const { return m_vcid; }
    uint32_t GetAudioBitDepth() const { return m_audioBitDepth; }
    uint32_t GetNumBytesPerAudioSample() const { return m_audioBitDepth / 8; }
    uint32_t GetAudioSampleRate() const { return m_audioSampleRate; }
    bool GetUseMarks() const { return m_useMarks; }
    bool GetUseEnabledTracks() const { return m_useEnabledTracks; }
    bool GetForceReencode() const { return m_forceReencode; }

private:
    uint32_t m_vcid;
    uint32_t m_audioBitDepth;
    uint32_t m_audioSampleRate;
    bool m_useMarks;
    bool m_useEnabledTracks;
    bool m_forceReencode;
};
