#pragma once

// An independent checker of MPEG-2 transport streams, written from ISO/IEC
// 13818-1 and the usual broadcast measurement rules; it shares nothing with
// the library's multiplexer (its own packet, section and PES parsing, its own
// CRC and its own T-STD):
//
//   qeltest::TsCheckOptions options;
//   options.expectedPids = {0x0, 0x81, 0x810, 0x814, 0x134};
//   options.maxPcrIntervalMs = 40;
//   const auto report = qeltest::CheckTransportStreamFile(path, options);
//   EXPECT_TRUE(report.Ok()) << report.Summary();
//   EXPECT_EQ(report.pcrPid, 0x134);
//   EXPECT_LE(report.Stream(0x814)->maxTransportBufferBytes, 512);
//
// Checked (each failed rule is a violation named by the first word):
// - "size": the length is a whole number of 188-byte packets;
//   "sync": every packet starts with 0x47; "transport-error": the indicator
//   is clear; "adaptation-field": a control other than 00 and a consistent
//   adaptation_field_length;
// - "continuity": per PID (but the null PID) the counter grows by one with
//   every packet that carries a payload (one duplicate allowed) and stays the
//   same on adaptation-only packets; a discontinuity_indicator lets it jump;
// - "pid-missing", "pid-unexpected": the expected PIDs (when given) appear,
//   and with `onlyExpectedPids` no other (but the null PID);
// - "crc": every PSI section (PAT, CAT, PMTs, PIDs 0x10-0x1F) has a correct
//   CRC-32; "section": a section that does not fit its syntax;
// - "pat-missing", "pat-interval", "pmt-missing", "pmt-interval": the PAT
//   and the PMT of every program are present and repeated no more than
//   `maxPsiIntervalMs` apart;
// - "pcr-missing", "pcr-pid", "pcr-interval", "pcr-accuracy": the PCR PID
//   (the option or the PMT's) carries PCRs no more than `maxPcrIntervalMs`
//   apart, each within `maxPcrErrorNs` of the constant packet rate measured
//   between the first and the last PCR of each time base (or `muxRate` when
//   given);
// - "pes": every PES packet of a video or audio PID starts with a start code
//   and holds its PES_packet_length; "pts-dts": DTS after PTS; "pts-interval":
//   more than 700 ms between time stamps; "delay": an access unit decoded
//   more than one second after its first byte arrived;
// - the T-STD (2.4.2) of every MPEG-1/2 video and MPEG audio PID, with the
//   byte arrival times of the constant packet rate: "tb-overflow" (512-byte
//   transport buffer drained at Rx: 1.2 x Rmax for video, 2 Mbit/s for
//   audio); for video "mb-overflow" (multiplex buffer of BSmux + BSoh, plus
//   VBVmax - vbv_buffer_size at Main and Low level, drained by the leak
//   method at Rbx) and "eb-underflow" (an access unit not wholly in the
//   vbv_buffer_size elementary buffer at its decoding time); for audio
//   "b-overflow" (3584-byte main buffer) and "b-underflow".
//
// A PCR with the discontinuity_indicator set starts a new time base: the
// PCRs after it are measured against it, and the PTS and DTS of the PES
// packets that start after it refer to it.
//
// Simplifications: every time base runs at the same packet rate; an
// access unit without a time stamp of its own is decoded one frame period
// after the one before; the bytes of a packet reach the multiplex (or main)
// buffer when the packet's last byte leaves the transport buffer.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qeltest {

struct TsCheckOptions {
    std::vector<uint16_t> expectedPids{};  // must appear; empty: no such check
    bool onlyExpectedPids = false;         // any other PID but 0x1FFF is a violation
    int32_t pcrPid = -1;                   // -1: the PCR_PID of the first program's PMT
    double maxPsiIntervalMs = 500;
    double maxPcrIntervalMs = 40;
    double maxPcrErrorNs = 500;
    double muxRate = 0;  // bit/s; 0: measured between the first and the last PCR
    bool tstd = true;    // the buffer simulation and the access-unit timing rules
};

struct TsViolation {
    std::string rule;     // "continuity", "tb-overflow", ...
    int64_t packet = -1;  // packet index; -1 when the stream as a whole
    int32_t pid = -1;
    std::string detail;
};

struct TsStreamReport {
    uint16_t pid = 0;
    uint8_t streamType = 0;  // from the PMT
    int64_t packets = 0;
    int64_t pesPackets = 0;
    int64_t accessUnits = 0;  // video pictures or audio frames
    // T-STD figures (video and audio PIDs only; bytes)
    int64_t transportBufferSize = 0, mainBufferSize = 0, elementaryBufferSize = 0;
    double maxTransportBufferBytes = 0;    // TB
    double maxMainBufferBytes = 0;         // MB (video) or B (audio)
    double maxElementaryBufferBytes = 0;   // EB (video)
    double rx = 0, rbx = 0;                // bit/s
    double maxDelayMs = 0;                 // decoding time - arrival of the first byte
    int64_t firstPts = -1, firstDts = -1;  // 90 kHz, of the first PES packet with them
};

struct TsReport {
    std::vector<TsViolation> violations;    // at most a few of each rule
    std::map<std::string, int64_t> counts;  // violations of each rule, all of them
    int64_t packets = 0;
    std::map<uint16_t, int64_t> pidPackets;
    int32_t programNumber = -1, pmtPid = -1, pcrPid = -1;  // first program
    double muxRate = 0;  // bit/s, measured between the first and the last PCR
    int64_t pcrCount = 0;
    double maxPcrIntervalMs = 0;
    double maxPcrErrorNs = 0;  // absolute
    double maxPatIntervalMs = 0, maxPmtIntervalMs = 0;
    int64_t sections = 0;                 // PSI sections whose CRC was checked
    std::vector<TsStreamReport> streams;  // in PMT order

    bool Ok() const { return counts.empty(); }
    int64_t Count(const std::string& rule) const;
    const TsStreamReport* Stream(uint16_t pid) const;
    std::string Summary() const;  // the measured values and the violations, for a failure message
};

TsReport CheckTransportStream(const std::vector<uint8_t>& bytes,
                              const TsCheckOptions& options = {});
TsReport CheckTransportStreamFile(const std::string& path, const TsCheckOptions& options = {});

// The PES packets of a PID, whole (header and payload), in stream order: each
// from a packet with payload_unit_start_indicator to the next one; for reading
// back what a multiplexer carried (aux packs, pictures, audio frames).
std::vector<std::vector<uint8_t>> PesPacketsOf(const std::vector<uint8_t>& bytes, uint16_t pid);

}  // namespace qeltest
