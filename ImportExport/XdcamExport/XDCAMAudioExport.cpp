/*
 * Passes the engine's sound chunks and ANC elements on to one borrowed Mux, and answers the
 * engine's flow control questions. The sound side keeps running totals and reports them before
 * handing each chunk over.
 */
#include "ImportExport/XdcamExport/XDCAMAudioExport.h"

#include "ImportExport/XdcamExport/Mux.h"

XDCAMAudioExport::XDCAMAudioExport(Mux* mux) : mp_mux(mux) {}

void XDCAMAudioExport::SetOutputDetails(const audioVitals_t&) {}

void XDCAMAudioExport::WriteAudioData(const audioVitals_t& vitals, int32_t, int32_t channel,
                                      char* data, int32_t byteCount) {
    if (byteCount <= 0 || data == nullptr) return;
    // The total grows with each call, whatever its channel: 3200 bytes at 2 bytes a sample add
    // 1600, for two such channels 3200. The test avoids a division by zero; the chunk is still
    // counted as a call and written.
    if (vitals.bytesPerSample > 0) m_samples += byteCount / vitals.bytesPerSample;
    ++m_calls;
    mp_mux->CountAudio(m_samples, m_calls);
    m_vitals = vitals;
    mp_mux->SetAudioVitals(vitals);
    mp_mux->WriteAudio(reinterpret_cast<const uint8_t*>(data), uint32_t(byteCount), channel);
}

void XDCAMAudioExport::AudioDataDone() { mp_mux->SetAudioComplete(); }

bool XDCAMAudioExport::ShouldContinueProcessingSample() { return mp_mux->CanAcceptAudio(); }

XdcamANCExportStrategy::XdcamANCExportStrategy(Mux* mux) : mp_mux(mux) {}

EditRate_t XdcamANCExportStrategy::GetEditRate() { return mp_mux->GetEditRate(); }

bool XdcamANCExportStrategy::ShouldContinueBufferingANCData(uint32_t& ahead, uint32_t& kept) {
    ahead = 1;
    kept = 1;
    return true;
}

void XdcamANCExportStrategy::ProcessANCData(unsigned char* data, uint32_t size, uint32_t frame) {
    mp_mux->SetANCData(data, size, frame);
}

QEL::AttrEssenceDataFormat XdcamANCExportStrategy::GetAttrEssenceDataFormat(bool flag) {
    return flag ? 4 : 1;
}
