/*
 * Stores the caller's export choices as given, without checking them; the class offers getters
 * only, so they are read back unchanged.
 */
#include "ImportExport/RydExport/RydExportSetting.h"

RydExportSetting::RydExportSetting(uint32_t vcid, uint32_t audioBitDepth, uint32_t audioSampleRate,
                                   bool useMarks, bool useEnabledTracks, bool forceReencode)
    : m_vcid(vcid),
      m_audioBitDepth(audioBitDepth),
      m_audioSampleRate(audioSampleRate),
      m_useMarks(useMarks),
      m_useEnabledTracks(useEnabledTracks),
      m_forceReencode(forceReencode) {}
