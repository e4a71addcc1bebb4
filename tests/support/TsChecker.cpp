/*
 * Checks an MPEG-2 transport stream held in memory against syntax, repetition, timing and buffer
 * rules, and gathers measured figures and violations in a TsReport. A first pass parses the
 * 188-byte packets, follows the continuity counters, assembles PSI sections and collects PCRs,
 * from which a constant-rate time line is derived. A second pass feeds the program's video and
 * audio packets into one EsTrack per PID, cuts the elementary streams into access units, dates
 * them from the PES time stamps and runs them through a model of the decoder buffers. The order
 * matters: units can be timed only after the PMT has named the streams and a rate is known.
 */
#include "support/TsChecker.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "base/ByteOrder.h"

namespace qeltest {

namespace {

constexpr size_t kPacketSize = 188;
constexpr uint16_t kNullPid = 0x1FFF;
// Violations stored per rule. Later ones are counted but not stored, so one fault repeated through
// a long stream does not flood the report.
constexpr int kKeptPerRule = 5;
// PCR ticks per second. PTS and DTS run at 90 kHz, so one of their steps equals 300 of these.
constexpr double kClock = 27e6;
// Slack for byte amounts kept as doubles: a remainder below it counts as nothing, so rounding
// neither leaves crumbs in a queue nor triggers an overflow.
constexpr double kEps = 1e-6;

// CRC-32 of MPEG-2 sections (ISO/IEC 13818-1 Annex A): polynomial 0x04C11DB7,
// initial value all ones, no reflection; a whole section including its CRC
// gives 0.
uint32_t SectionCrc(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        // The byte enters at the top end of the register, which is what the unreflected bit order
        // requires.
        crc ^= uint32_t(p[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

bool IsVideoType(uint8_t t) { return t == 0x01 || t == 0x02; }
bool IsAudioType(uint8_t t) { return t == 0x03 || t == 0x04; }

class Recorder {
public:
    explicit Recorder(TsReport& r) : m_r(r) {}
    // The count rises before the test, so counts holds the full total while violations holds the
    // first five of each rule: a seventh continuity error makes the count 7 and stores nothing.
    // Read counts, not the size of violations, for a total. Packet -1 marks a finding tied to no
    // single packet, PID -1 one without a PID.
    void Add(const std::string& rule, int64_t packet, int32_t pid, const std::string& detail) {
        if (++m_r.counts[rule] <= kKeptPerRule)
            m_r.violations.push_back({rule, packet, pid, detail});
    }

private:
    // A reference, so the report must outlive the recorder.
    TsReport& m_r;
};

struct Packet {
    int64_t index = 0;
    uint16_t pid = 0;
    bool start = false;   // payload_unit_start_indicator
    uint8_t control = 0;  // adaptation_field_control
    uint8_t cc = 0;
    bool discontinuity = false;
    bool hasPcr = false;
    uint64_t pcr = 0;  // 27 MHz
    // Points into the checked bytes, not into a copy, so the packet must not be used after they
    // are gone. Stays null, with size 0, when the packet has no payload.
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
};

// Header and payload of one packet; false (with the violation recorded) when
// the packet cannot be read.
bool ParsePacket(const uint8_t* p, int64_t index, Recorder& rec, Packet* out) {
    // Fields are gathered in a local packet and copied to *out on success, so after a false return
    // the caller's packet is unchanged. All 188 bytes at p must be readable.
    Packet k;
    k.index = index;
    k.pid = uint16_t(GetBE16(p + 1) & 0x1FFF);
    if (p[0] != 0x47) {
        rec.Add("sync", index, -1, "byte 0 is not 0x47");
        return false;
    }
    // Recorded without stopping: the packet is still parsed and takes part in the later checks.
    if (p[1] & 0x80) rec.Add("transport-error", index, k.pid, "transport_error_indicator set");
    k.start = (p[1] & 0x40) != 0;
    k.control = uint8_t((p[3] >> 4) & 3);
    k.cc = uint8_t(p[3] & 0x0F);
    if (k.control == 0) {
        rec.Add("adaptation-field", index, k.pid, "adaptation_field_control 00");
        return false;
    }
    size_t pos = 4;
    if (k.control & 2) {
        const size_t len = p[4];
        // Behind the length byte 183 bytes remain. Without payload the adaptation field has to
        // fill all of them; with payload it may take 182, which leaves one payload byte at 5 + 182
        // = 187. The test also keeps the payloadSize subtraction below from wrapping round.
        const size_t limit = k.control == 2 ? 183 : 182;
        if (len > limit || (k.control == 2 && len != 183)) {
            rec.Add("adaptation-field", index, k.pid,
                    "adaptation_field_length " + std::to_string(len));
            return false;
        }
        // Length 0 is a valid single stuffing byte; there is no flags byte to read then, and byte
        // 5 already belongs to the payload.
        if (len > 0) {
            const uint8_t flags = p[5];
            k.discontinuity = (flags & 0x80) != 0;
            if (flags & 0x10) {
                // The flags byte and the six PCR bytes together need a length of 7.
                if (len < 7) {
                    rec.Add("adaptation-field", index, k.pid,
                            "PCR flag in a short adaptation field");
                    return false;
                }
                // The base has 33 bits: 32 from bytes 6 to 9 and the lowest from the top of byte
                // 10. The extension has 9 bits and counts 27 MHz ticks within one base step, so
                // base 90000 with extension 0 gives 27000000, one second.
                const uint64_t base = (uint64_t(GetBE32(p + 6)) << 1) | (p[10] >> 7);
                const uint64_t ext = uint64_t(((p[10] & 1) << 8) | p[11]);
                k.hasPcr = true;
                k.pcr = base * 300 + ext;
            }
        }
        pos = 5 + len;
    }
    if (k.control & 1) {
        k.payload = p + pos;
        k.payloadSize = kPacketSize - pos;
    }
    *out = k;
    return true;
}

// The answer for a PMT PID depends on the PATs read so far: packets on it ahead of the first PAT
// are not assembled.
bool IsSectionPid(uint16_t pid, const std::set<uint16_t>& pmtPids) {
    return pid == 0 || pid == 1 || (pid >= 0x10 && pid <= 0x1F) || pmtPids.count(pid) != 0;
}

struct ProgramEntry {
    uint16_t number;
    uint16_t pmtPid;
};

struct PmtStream {
    uint8_t type;
    uint16_t pid;
};

// PSI sections of one PID, assembled across packets.
class SectionAssembler {
public:
    // Bytes are ignored until a packet with the start flag shows where a section begins. In such a
    // packet the first payload byte says how many bytes still belong to the section before. Those
    // are appended and drained first, then the buffer restarts behind them: pointer 10 in a
    // 184-byte payload gives 10 bytes to the old section and 173 to the new one.
    template <typename OnSection>
    void Push(const Packet& k, Recorder& rec, OnSection&& onSection) {
        const uint8_t* p = k.payload;
        size_t n = k.payloadSize;
        if (n == 0) return;
        if (k.start) {
            const size_t pointer = p[0];
            // A pointer equal to n - 1 passes: the new buffer begins empty and is filled by the
            // following packets.
            if (pointer + 1 > n) {
                rec.Add("section", k.index, k.pid, "pointer_field beyond the packet");
                m_buf.clear();
                m_active = false;
                return;
            }
            if (m_active) {
                m_buf.insert(m_buf.end(), p + 1, p + 1 + pointer);
                Drain(k, onSection);
                // Drain removes what is complete, so bytes still here belong to a section whose
                // announced length was not reached before the new one began.
                if (m_active && !m_buf.empty()) {
                    rec.Add("section", k.index, k.pid, "section cut by the next one");
                }
            }
            m_buf.assign(p + 1 + pointer, p + n);
            m_active = true;
            m_startPacket = k.index;
            Drain(k, onSection);
        } else if (m_active) {
            m_buf.insert(m_buf.end(), p, p + n);
            Drain(k, onSection);
        }
    }

private:
    template <typename OnSection>
    void Drain(const Packet& k, OnSection&& onSection) {
        // Three bytes are needed to read the section length. The loop goes on because one packet
        // can complete several short sections.
        while (m_active && m_buf.size() >= 3) {
            if (m_buf[0] == 0xFF) {  // stuffing to the end of the packet
                m_buf.clear();
                m_active = false;
                return;
            }
            // The coded length counts the bytes behind its own field, hence the 3: a PAT with one
            // program has length 13 and takes 16 bytes in all.
            const size_t total = 3 + (GetBE16(&m_buf[1]) & 0x0FFF);
            if (m_buf.size() < total) return;
            // The callback gets a pointer into m_buf that the erase below invalidates, so it must
            // copy whatever it wants to keep.
            onSection(m_buf.data(), total, m_startPacket);
            m_buf.erase(m_buf.begin(), m_buf.begin() + std::ptrdiff_t(total));
            // What is left in the buffer arrived with the packet that completed this section, so
            // that packet is where the next section starts.
            m_startPacket = k.index;
        }
    }

    std::vector<uint8_t> m_buf;
    bool m_active = false;
    int64_t m_startPacket = 0;
};

// One access unit of an elementary stream: ES bytes [start, end), decoded at
// `decode` (seconds of the PCR time base).
struct AccessUnit {
    uint64_t start = 0, end = 0;
    uint64_t stampAt = 0;  // the byte that decides which PES time stamp it takes
    // Negative while unknown. StampUnits fills it in, and the timing check and buffer model pass
    // over units ahead of the first known time.
    double decode = -1;
    bool stamped = false;
};

struct PesStamp {
    // Size of the elementary stream when the PES header ended, which is the offset of the first ES
    // byte behind that header.
    uint64_t esOffset = 0;
    // In 90 kHz units, -1 when absent. CheckTransportStream later moves them onto the first PCR
    // time base in place.
    int64_t pts = -1, dts = -1;
    // The packet in which the PES packet starts, used to find the PCR segment the stamps refer to.
    int64_t packet = 0;
};

// Packets without ES bytes get an entry too, because they still pass through the transport buffer.
// Such an entry repeats the previous esEnd, so a search by ES offset does not land on it.
struct PacketShare {
    int64_t index = 0;
    uint32_t headerBytes = 0;
    uint32_t esBytes = 0;
    uint64_t esEnd = 0;  // ES offset behind this packet's payload
};

// The PES layer of one video or audio PID: its elementary stream bytes,
// which packet carried which of them, and the time stamps.
struct EsTrack {
    uint16_t pid = 0;
    uint8_t type = 0;
    std::vector<uint8_t> es;
    std::vector<PacketShare> packets;
    std::vector<PesStamp> stamps;
    int64_t pesPackets = 0;

    // PES parsing state
    bool inPes = false;
    bool inHeader = false;
    std::vector<uint8_t> header;
    // Header size at which HeaderStep runs next: 6 up to the length field, then 9 up to
    // header_data_length, then the full header.
    size_t headerNeed = 0;
    int64_t declared = -1;  // PES_packet_length, -1 unbounded
    int64_t received = 0;   // bytes behind the length field
    int64_t pesPacket = 0;

    // Runs when the next PES packet begins and once more after the last transport packet; without
    // that final call a short last PES packet would go unnoticed. A PES packet already given up
    // for another error has inPes cleared and is not reported again.
    void EndPes(Recorder& rec, int64_t at) {
        if (inPes && declared >= 0 && received != declared) {
            rec.Add("pes", at, pid,
                    "PES_packet_length " + std::to_string(declared) + " but " +
                        std::to_string(received) + " bytes");
        }
        inPes = false;
    }

    // Splits the payload into PES header and ES bytes one byte at a time, since a header can end
    // anywhere in a packet or continue in the next. Bytes ahead of the first start flag belong to
    // no known PES packet and are dropped.
    void Push(const Packet& k, Recorder& rec) {
        PacketShare share{k.index, 0, 0, 0};
        if (k.start) {
            EndPes(rec, k.index);
            inPes = true;
            inHeader = true;
            header.clear();
            headerNeed = 6;
            declared = -1;
            received = 0;
            pesPacket = k.index;
            ++pesPackets;
        }
        for (size_t i = 0; i < k.payloadSize && inPes; ++i) {
            const uint8_t b = k.payload[i];
            // Tested before the byte is stored, so the six bytes up to and including the length
            // field are not counted and the seventh makes received 1. It goes on counting through
            // the ES bytes, because header keeps its size until the next start.
            if (header.size() >= 6) ++received;
            // The first surplus byte ends the PES packet: the rest is dropped up to the next start
            // flag, which gives one report instead of one for each byte.
            if (declared >= 0 && received > declared) {
                rec.Add("pes", k.index, pid, "bytes beyond PES_packet_length");
                inPes = false;
                break;
            }
            if (inHeader) {
                header.push_back(b);
                ++share.headerBytes;
                if (header.size() == headerNeed) HeaderStep(rec, k.index);
                continue;
            }
            es.push_back(b);
            ++share.esBytes;
        }
        // Set after the loop, and also when the packet added nothing, so that esEnd never falls
        // from one entry to the next; CheckUnitTiming does a binary search on it.
        share.esEnd = es.size();
        packets.push_back(share);
    }

    // Works in stages as the header grows to headerNeed. Size 6 yields prefix and length, size 9
    // the flags and the full header size, and the last stage the time stamps. An invalid header
    // clears inPes, so its remaining bytes reach neither the header nor the elementary stream.
    void HeaderStep(Recorder& rec, int64_t at) {
        if (header.size() == 6) {
            if (header[0] != 0 || header[1] != 0 || header[2] != 1) {
                rec.Add("pes", at, pid, "no packet_start_code_prefix");
                inPes = false;
                return;
            }
            const uint16_t len = GetBE16(&header[4]);
            declared = len == 0 ? -1 : int64_t(len);
            headerNeed = 9;
            return;
        }
        if (header.size() == 9) {
            if ((header[6] & 0xC0) != 0x80) {
                rec.Add("pes", at, pid, "no '10' in front of the PES header flags");
                inPes = false;
                return;
            }
            // With header[8] = 5 the header takes 14 bytes and this method runs again at the
            // fourteenth. With 0 it is already complete, and the code goes straight on to finish
            // it.
            headerNeed = 9 + size_t(header[8]);
            if (header.size() < headerNeed) return;
        }
        inHeader = false;
        const int flags = header[7] >> 6;
        PesStamp s;
        s.esOffset = es.size();
        s.packet = pesPacket;
        if (flags == 1) rec.Add("pts-dts", at, pid, "PTS_DTS_flags 01");
        // The size tests cover headers too short for the stamps their flags announce: a PTS ends
        // at byte 9 + 5 = 14, a DTS behind it at 19. A stamp that does not fit stays -1.
        if ((flags & 2) && header.size() >= 14) s.pts = ReadStamp(&header[9]);
        if (flags == 3 && header.size() >= 19) s.dts = ReadStamp(&header[14]);
        // Keeping just the entries with a PTS lets later code use pts without a test for -1.
        if (s.pts >= 0) stamps.push_back(s);
    }

    // Joins 3, 15 and 15 bits and drops the marker bit behind each group. The bytes 21 00 05 BF 21
    // (hex) give 0, 2 and 24464, thus 2 * 32768 + 24464 = 90000, one second.
    static int64_t ReadStamp(const uint8_t* p) {
        return (int64_t((p[0] >> 1) & 7) << 30) | (int64_t(GetBE16(p + 1) >> 1) << 15) |
               int64_t(GetBE16(p + 3) >> 1);
    }
};

// MSB-first reader over a few bytes.
class Bits {
public:
    Bits(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    // Bits past the end read as 0, so a short buffer cannot cause a read out of bounds. The result
    // holds at most 32 bits.
    uint32_t Get(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i, ++m_bit) {
            const size_t byte = m_bit / 8;
            const uint32_t b = byte < m_n ? (m_p[byte] >> (7 - m_bit % 8)) & 1 : 0;
            v = (v << 1) | b;
        }
        return v;
    }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_bit = 0;
};

struct VideoFacts {
    bool found = false;
    double bitRate = 0;        // bit/s
    double vbvBits = 0;        // vbv_buffer_size
    double frameRate = 0;      // Hz
    uint8_t profileLevel = 0;  // 0: MPEG-1 (no extension)
};

// Rmax and VBVmax (bits) of ISO/IEC 13818-2 Tables 8-12 and 8-13 by
// profile_and_level_indication; false for what the table does not hold.
bool ProfileLevelLimits(uint8_t pl, double* rmax, double* vbvMax) {
    struct Row {
        uint8_t pl;
        double rmax, vbv;
    };
    static const Row rows[] = {
        {0x58, 15e6, 1835008},   {0x4A, 4e6, 475136},     {0x48, 15e6, 1835008},
        {0x46, 60e6, 7340032},   {0x44, 80e6, 9781248},   {0x18, 20e6, 2441216},
        {0x16, 80e6, 9781248},   {0x14, 100e6, 12222464}, {0x85, 50e6, 9437184},
        {0x82, 300e6, 47185920},
    };
    // The outputs stay untouched when no row matches. SimulateTstd then gives up on the stream, as
    // it does for MPEG-1 video, whose profileLevel stays 0.
    for (const Row& r : rows) {
        if (r.pl == pl) {
            *rmax = r.rmax;
            *vbvMax = r.vbv;
            return true;
        }
    }
    return false;
}

// Selects the buffer formulas in SimulateTstd. 0x44 and 0x46 have level 4 or 6 and count as high,
// 0x48 does not. Codes with the top bit set do not carry the level in this way, so 0x82 is named
// by itself and 0x85 gives false.
bool IsHighLevel(uint8_t pl) {
    const uint8_t level = pl & 0x0F;
    return pl == 0x82 || (!(pl & 0x80) && (level == 4 || level == 6));
}

// Returns s.size() when nothing is found. The bound i + 3 keeps the code byte behind the prefix
// readable for the caller.
size_t FindStartCode(const std::vector<uint8_t>& s, size_t from) {
    for (size_t i = from; i + 3 < s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) return i;
    }
    return s.size();
}

// Pictures with their sequence and GOP headers (a unit ends at the first of
// those start codes behind its picture).
std::vector<AccessUnit> VideoUnits(const std::vector<uint8_t>& s, VideoFacts* facts) {
    // A unit opens at the first sequence, GOP or picture start code and closes at the next such
    // code once it holds a picture. Sequence header, GOP header and picture in a row therefore
    // form one unit, and a second picture begins a new one. Headers at the end without a picture
    // yield no unit.
    std::vector<AccessUnit> units;
    AccessUnit cur;
    bool open = false, picture = false;
    for (size_t i = FindStartCode(s, 0); i < s.size(); i = FindStartCode(s, i + 3)) {
        const uint8_t code = s[i + 3];
        const uint8_t* p = s.data() + i + 4;  // may be the end: a start code closes the stream
        const size_t left = s.size() - i - 4;
        // The first sequence header alone sets the facts. Its fields up to vbv_buffer_size take 61
        // bits, hence the 8 bytes.
        if (code == 0xB3 && !facts->found && left >= 8) {
            Bits b(p, left);
            b.Get(24);
            b.Get(4);
            const uint32_t frc = b.Get(4);
            const uint32_t br = b.Get(18);
            b.Get(1);
            const uint32_t vbv = b.Get(10);
            static const double rates[] = {0,  24000.0 / 1001, 24, 25, 30000.0 / 1001, 30,
                                           50, 60000.0 / 1001, 60};
            facts->found = true;
            // Bit rates are coded in steps of 400 bit/s and buffer sizes in steps of 16384 bits: a
            // coded 10000 is 4 Mbit/s, and a coded 112 is 1835008 bits.
            facts->bitRate = br * 400.0;
            facts->vbvBits = vbv * 16384.0;
            facts->frameRate = frc < 9 ? rates[frc] : 0;
        } else if (code == 0xB5 && left >= 6 && (p[0] >> 4) == 1 && facts->profileLevel == 0) {
            Bits b(p, left);
            b.Get(4);
            facts->profileLevel = uint8_t(b.Get(8));
            b.Get(1 + 2 + 2 + 2);
            const uint32_t brExt = b.Get(12);
            b.Get(1);
            const uint32_t vbvExt = b.Get(8);
            b.Get(1);
            const uint32_t n = b.Get(2), d = b.Get(5);
            // The extension carries the upper bits of both values, above the 18 and 10 bits of the
            // sequence header, so the products are added to what the header gave.
            facts->bitRate += double(brExt) * 400.0 * (1 << 18);
            facts->vbvBits += double(vbvExt) * 16384.0 * (1 << 10);
            facts->frameRate *= double(n + 1) / double(d + 1);
        }
        if (code != 0xB3 && code != 0xB8 && code != 0x00) continue;
        if (open && picture) {
            cur.end = i;
            units.push_back(cur);
            open = false;
        }
        if (!open) {
            cur = AccessUnit{};
            // The first unit reaches back to byte 0, so whatever precedes its header is counted
            // with it and the units cover the stream without a gap.
            cur.start = units.empty() ? 0 : i;
            open = true;
            picture = false;
        }
        if (code == 0x00) {
            picture = true;
            // A time stamp goes by the picture start code, not by the headers in front of it,
            // which may still lie in the PES packet before.
            cur.stampAt = i;
        }
    }
    if (open && picture) {
        cur.end = s.size();
        units.push_back(cur);
    }
    return units;
}

// Bytes of the MPEG audio frame whose header is at p (ISO/IEC 11172-3,
// 13818-3 LSF) and its samples; 0 when the header is not valid.
size_t AudioFrameBytes(const uint8_t* p, size_t left, double* samples, double* rate) {
    // The outputs are written for valid headers only; after a return of 0 they keep the caller's
    // values.
    if (left < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const int id = (p[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2 LSF, 0 MPEG-2.5
    const int layer = 4 - ((p[1] >> 1) & 3);
    const int brIndex = p[2] >> 4, fsIndex = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
    // Besides reserved values this turns down bit rate index 0, the free format, because the frame
    // length cannot be computed from such a header.
    if (id == 1 || layer == 4 || brIndex == 0 || brIndex == 15 || fsIndex == 3) return 0;
    static const int kbps[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    static const int fsBase[3] = {44100, 48000, 32000};
    const bool mpeg1 = id == 3;
    const int fs = fsBase[fsIndex] / (mpeg1 ? 1 : (id == 2 ? 2 : 4));
    const int br = kbps[mpeg1 ? 0 : 1][layer - 1][brIndex] * 1000;
    *rate = fs;
    if (layer == 1) {
        *samples = 384;
        return size_t((12 * br / fs + pad) * 4);
    }
    const bool half = layer == 3 && !mpeg1;
    *samples = half ? 576 : 1152;
    // At 192 kbit/s and 48 kHz, Layer II gives 144 * 192000 / 48000 = 576 bytes. At 128 kbit/s and
    // 44.1 kHz the integer division gives 417, and the padding bit makes it 418.
    return size_t((half ? 72 : 144) * br / fs + pad);
}

// Walks from frame to frame by the computed length. Where no valid header is found it moves on a
// single byte until one is. framePeriod takes the value of the last frame and stays as the caller
// set it when there is none.
std::vector<AccessUnit> AudioUnits(const std::vector<uint8_t>& s, double* framePeriod) {
    std::vector<AccessUnit> units;
    size_t i = 0;
    while (i + 4 <= s.size()) {
        double samples = 0, rate = 0;
        const size_t n = AudioFrameBytes(&s[i], s.size() - i, &samples, &rate);
        if (n == 0) {
            ++i;
            continue;
        }
        AccessUnit u;
        u.start = units.empty() ? 0 : i;
        u.stampAt = i;
        // The last frame may be cut off by the end of the stream, so its end is limited to the
        // bytes present.
        u.end = std::min(s.size(), i + n);
        // Bytes skipped while searching for a header are given to the unit before, so the ranges
        // stay contiguous and those bytes leave the buffer with that unit.
        if (!units.empty()) units.back().end = u.start;
        units.push_back(u);
        *framePeriod = samples / rate;
        i += n;
    }
    return units;
}

// Decoding times from the PES time stamps: a stamp belongs to the first unit
// whose deciding byte lies in its PES packet's payload; a unit without one is
// decoded a period after the one before.
void StampUnits(std::vector<AccessUnit>& units, const std::vector<PesStamp>& stamps,
                uint64_t esSize, double period) {
    // u moves forward only, which relies on units and stamps both being in stream order. A stamp
    // dates one unit: if its range holds three audio frames of 24 ms and it says 1 s, the first
    // gets 1.000 here and the loop below gives 1.024 and 1.048 to the others.
    size_t u = 0;
    for (size_t k = 0; k < stamps.size(); ++k) {
        const uint64_t from = stamps[k].esOffset;
        const uint64_t to = k + 1 < stamps.size() ? stamps[k + 1].esOffset : esSize;
        while (u < units.size() && units[u].stampAt < from) ++u;
        if (u < units.size() && units[u].stampAt < to) {
            // The DTS is the decoding time where there is one; without it decoding and
            // presentation coincide, and the PTS serves.
            const int64_t t = stamps[k].dts >= 0 ? stamps[k].dts : stamps[k].pts;
            units[u].decode = double(t) / 90000.0;
            units[u].stamped = true;
            ++u;
        }
    }
    // Goes in ascending order so that a time just filled in can carry the next unit. Units ahead
    // of the first stamp keep -1.
    for (size_t i = 1; i < units.size(); ++i) {
        if (!units[i].stamped && units[i - 1].decode >= 0 && period > 0) {
            units[i].decode = units[i - 1].decode + period;
        }
    }
}

// PES header and ES bytes in arrival order (the multiplex buffer of video,
// the main buffer of audio).
class ByteFifo {
public:
    // Empty amounts are not queued, so packets without header or ES bytes leave no items behind.
    void Push(bool header, double n) {
        if (n <= 0) return;
        m_items.push_back({header, n});
        (header ? m_headers : m_payload) += n;
    }
    double Level() const { return m_headers + m_payload; }
    double Payload() const { return m_payload; }
    // Up to n ES bytes leave; the PES header bytes in front of them go with
    // the first of them.
    double TakePayload(double n) {
        // Taking 100 bytes from a queue of 14 header and 170 ES bytes removes the 14 as well and
        // leaves a level of 70. The return value counts ES bytes alone.
        double moved = 0;
        while (n - moved > kEps && !m_items.empty()) {
            Item& f = m_items.front();
            if (f.header) {
                // Headers with no ES bytes behind them stay and go on occupying the buffer until
                // payload arrives.
                if (m_payload <= kEps) break;
                m_headers -= f.n;
                m_items.pop_front();
                continue;
            }
            const double m = std::min(f.n, n - moved);
            f.n -= m;
            m_payload -= m;
            moved += m;
            if (f.n <= kEps) m_items.pop_front();
        }
        return moved;
    }

private:
    struct Item {
        bool header;
        double n;
    };
    std::deque<Item> m_items;
    double m_headers = 0, m_payload = 0;
};

// A straight line from byte position to time. At 4 Mbit/s byteTime is 2 microseconds, so a packet
// lasts 376.
struct TimeBase {
    double t0 = 0;  // seconds at byte b0
    double b0 = 0;
    double byteTime = 0;  // seconds a byte
    double Of(double byte) const { return t0 + (byte - b0) * byteTime; }
};

// ISO/IEC 13818-1 2.4.2: TB, then MB and EB (video) or B (audio).
void SimulateTstd(const EsTrack& t, std::vector<AccessUnit>& units, const VideoFacts& video,
                  const TimeBase& tb, Recorder& rec, TsStreamReport& out) {
    const bool isVideo = IsVideoType(t.type);
    // Starting values are those for audio, with rates in bit/s and sizes in bytes; video replaces
    // them below.
    double rx = 2e6, mbSize = 3584, ebSize = 0, rbx = 0;
    if (isVideo) {
        double rmax = 0, vbvMax = 0;
        if (!video.found || !ProfileLevelLimits(video.profileLevel, &rmax, &vbvMax)) {
            rec.Add("tstd-unsupported", -1, t.pid,
                    "no MPEG-2 profile and level of the T-STD tables");
            return;
        }
        rx = 1.2 * rmax;
        // Multiplex and overhead allowance in bits, as seconds of the maximum rate. For rmax 15
        // Mbit/s it is 80000 bits. If the stream then uses the largest vbv size, mbSize is 10000
        // bytes; below the high levels, a smaller vbv size enlarges it by the difference.
        const double bsMuxOh = (0.004 + 1.0 / 750.0) * rmax;
        const bool high = IsHighLevel(video.profileLevel);
        mbSize = (high ? bsMuxOh : bsMuxOh + vbvMax - video.vbvBits) / 8;
        ebSize = video.vbvBits / 8;
        rbx = high ? std::min(1.05 * video.bitRate, rmax) : rmax;
    }
    out.transportBufferSize = 512;
    out.mainBufferSize = int64_t(mbSize);
    out.elementaryBufferSize = int64_t(ebSize);
    out.rx = rx;
    out.rbx = rbx;

    // Multiplex buffer for video, main buffer for audio. For video its ES bytes move on into EB,
    // which is not a queue but the difference between esIn and removedTo.
    ByteFifo main;
    double esIn = 0;       // ES bytes into EB (video) or B (audio)
    double removedTo = 0;  // ES offset decoded
    // Far in the past, meaning not started: the first call of advance sets the clock without
    // moving bytes.
    double now = -1e300;
    double lastDeparture = -1e300;
    const double packetTime = double(kPacketSize) * tb.byteTime;
    size_t nextUnit = 0;

    // A unit decoded before all its bytes have come puts removedTo ahead of esIn; the buffer then
    // counts as empty, not as negative.
    auto ebLevel = [&] { return std::max(0.0, esIn - removedTo); };
    // Moves the clock and, for video, leaks bytes from MB to EB. The amount is limited by the
    // rate, by the ES bytes present and by the room in EB, so EB is filled up to its size at most.
    // The clock does not run backwards.
    auto advance = [&](double to) {
        if (isVideo && to > now && now > -1e299) {
            const double can = std::min({rbx * (to - now) / 8, main.Payload(), ebSize - ebLevel()});
            if (can > kEps) esIn += main.TakePayload(can);
        }
        now = std::max(now, to);
    };
    // Decodes the due units in order. The buffers are first brought to the decoding time, so each
    // unit is judged by the bytes present at that moment.
    auto decodeUntil = [&](double limit) {
        while (nextUnit < units.size() && units[nextUnit].decode >= 0 &&
               units[nextUnit].decode <= limit) {
            AccessUnit& u = units[nextUnit++];
            advance(u.decode);
            // Half a byte of tolerance absorbs the rounding of the fractional amounts added to
            // esIn.
            if (esIn + 0.5 < double(u.end)) {
                rec.Add(isVideo ? "eb-underflow" : "b-underflow", -1, t.pid,
                        "access unit at ES byte " + std::to_string(u.start) + " has " +
                            std::to_string(int64_t(std::max(0.0, esIn - double(u.start)))) +
                            " of " + std::to_string(u.end - u.start) +
                            " bytes at its decoding time");
            }
            // Audio leaves B at this point, as far as it has arrived. Video bytes have already
            // left the queue for EB, so for them raising removedTo is enough.
            if (!isVideo)
                main.TakePayload(std::max(0.0, std::min(double(u.end), esIn) - removedTo));
            removedTo = std::max(removedTo, double(u.end));
        }
    };
    // Units before the first stamped one are never decoded: out of the model.
    while (nextUnit < units.size() && units[nextUnit].decode < 0) ++nextUnit;
    // Bytes ahead of the first decoded unit count as removed, so they do not fill the elementary
    // buffer when they arrive.
    if (nextUnit < units.size()) removedTo = double(units[nextUnit].start);

    for (const PacketShare& s : t.packets) {
        const double arrivalStart = tb.Of(double(s.index) * kPacketSize);
        const double arrivalEnd = arrivalStart + packetTime;
        const double drain = double(kPacketSize) * 8 / rx;
        // A packet has left TB when its last byte has arrived and TB, emptying at rx, has worked
        // through the packets before it and this one. With rx 2 Mbit/s draining takes 752
        // microseconds; at a mux rate of 4 Mbit/s the packet arrives in 376, so it leaves 376
        // after its arrival ends.
        const double departure =
            std::max(arrivalEnd, std::max(lastDeparture, arrivalStart) + drain);
        // What is still to drain when the packet has fully arrived is the fill of TB. In the same
        // case that is 94 bytes, and each packet directly behind adds 94 more: the fifth reaches
        // 470, the sixth 564 and overflows.
        const double tbLevel = (departure - arrivalEnd) * rx / 8;
        lastDeparture = departure;
        out.maxTransportBufferBytes = std::max(out.maxTransportBufferBytes, tbLevel);
        if (tbLevel > 512 + kEps) {
            rec.Add("tb-overflow", s.index, t.pid,
                    "transport buffer holds " + std::to_string(tbLevel) + " bytes");
        }
        // Units due up to this moment are decoded before the packet's bytes are added, so bytes
        // that come exactly at the decoding time are too late.
        decodeUntil(departure);
        advance(departure);
        main.Push(true, s.headerBytes);
        if (isVideo) {
            main.Push(false, s.esBytes);
        } else {
            // Bytes of a unit already decoded (late) do not stay.
            const double late = std::clamp(removedTo - esIn, 0.0, double(s.esBytes));
            // esIn still grows by the full amount, because it is an ES offset and has to stay
            // comparable with the unit ends.
            main.Push(false, s.esBytes - late);
            esIn += s.esBytes;
        }
        out.maxMainBufferBytes = std::max(out.maxMainBufferBytes, main.Level());
        if (main.Level() > mbSize + kEps) {
            rec.Add(isVideo ? "mb-overflow" : "b-overflow", s.index, t.pid,
                    "holds " + std::to_string(main.Level()) + " of " + std::to_string(mbSize) +
                        " bytes");
        }
        if (isVideo)
            out.maxElementaryBufferBytes = std::max(out.maxElementaryBufferBytes, ebLevel());
    }
    // The rest leaks out and is decoded.
    while (nextUnit < units.size() && units[nextUnit].decode >= 0) {
        decodeUntil(units[nextUnit].decode);
        if (isVideo)
            out.maxElementaryBufferBytes = std::max(out.maxElementaryBufferBytes, ebLevel());
    }
}

// Timing rules of the access units: delay through the decoder, time stamp
// intervals, DTS before PTS.
void CheckUnitTiming(const EsTrack& t, const std::vector<AccessUnit>& units, const TimeBase& tb,
                     Recorder& rec, TsStreamReport& out) {
    for (size_t k = 0; k < t.stamps.size(); ++k) {
        const PesStamp& s = t.stamps[k];
        // Equal stamps are allowed. Both values have been moved by the same shift, so the
        // comparison holds across PCR segments.
        if (s.dts >= 0 && s.dts > s.pts) rec.Add("pts-dts", s.packet, t.pid, "DTS after PTS");
        if (k > 0) {
            // The PTS can step back when pictures are reordered, hence the absolute value in the
            // test. The DTS gap takes part only when both neighbours have one.
            const double gap = double(s.pts - t.stamps[k - 1].pts) / 90000.0;
            const double dgap = s.dts >= 0 && t.stamps[k - 1].dts >= 0
                                    ? double(s.dts - t.stamps[k - 1].dts) / 90000.0
                                    : 0;
            if (std::max(std::abs(gap), dgap) > 0.7) {
                rec.Add("pts-interval", s.packet, t.pid,
                        std::to_string(gap * 1000) + " ms between time stamps");
            }
        }
    }
    for (const AccessUnit& u : units) {
        if (u.decode < 0) continue;
        // Finds the first packet whose esEnd lies above the unit's start, the one carrying its
        // first byte. With esEnd 170 and 354, start 169 finds the first packet and start 170 the
        // second.
        const auto it =
            std::upper_bound(t.packets.begin(), t.packets.end(), u.start,
                             [](uint64_t v, const PacketShare& p) { return v < p.esEnd; });
        if (it == t.packets.end()) continue;
        const double delay = u.decode - tb.Of(double(it->index) * kPacketSize);
        out.maxDelayMs = std::max(out.maxDelayMs, delay * 1000);
        if (delay > 1.0) {
            rec.Add("delay", it->index, t.pid,
                    std::to_string(delay * 1000) + " ms from arrival to decoding");
        }
    }
}

// The wide parameter makes a uint8_t print as a number, not as a character. A PID of -1 comes out
// as sixteen hex digits f.
std::string Hex(int64_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

}  // namespace

// The total, including occurrences beyond those stored as violations; 0 for a rule that was not
// broken.
int64_t TsReport::Count(const std::string& rule) const {
    const auto it = counts.find(rule);
    return it == counts.end() ? 0 : it->second;
}

// Null when the PMT did not list the PID. The pointer leads into streams and is valid as long as
// that list is unchanged.
const TsStreamReport* TsReport::Stream(uint16_t pid) const {
    for (const auto& s : streams) {
        if (s.pid == pid) return &s;
    }
    return nullptr;
}

// Prints the totals by rule first, then the stored violations, which may be fewer than the totals.
std::string TsReport::Summary() const {
    std::ostringstream o;
    o << packets << " packets, program " << programNumber << ", PMT PID " << Hex(pmtPid)
      << ", PCR PID " << Hex(pcrPid) << ", rate " << muxRate << " bit/s, " << pcrCount
      << " PCRs, PCR interval max " << maxPcrIntervalMs << " ms, PCR error max " << maxPcrErrorNs
      << " ns, PAT interval max " << maxPatIntervalMs << " ms, PMT interval max "
      << maxPmtIntervalMs << " ms\n";
    for (const auto& s : streams) {
        o << "  PID " << Hex(s.pid) << " type " << Hex(s.streamType) << ": " << s.packets
          << " packets, " << s.accessUnits << " units, TB max " << s.maxTransportBufferBytes << "/"
          << s.transportBufferSize << ", MB max " << s.maxMainBufferBytes << "/" << s.mainBufferSize
          << ", EB max " << s.maxElementaryBufferBytes << "/" << s.elementaryBufferSize
          << ", delay max " << s.maxDelayMs << " ms\n";
    }
    for (const auto& [rule, n] : counts) o << "  " << rule << ": " << n << "\n";
    for (const auto& v : violations) {
        o << "  " << v.rule << " at packet " << v.packet << " PID " << Hex(v.pid) << ": "
          << v.detail << "\n";
    }
    return o.str();
}

// Faulty input leads to entries in the report, not to an early return. Bytes behind the last whole
// packet are reported and left out of the checks.
TsReport CheckTransportStream(const std::vector<uint8_t>& bytes, const TsCheckOptions& options) {
    TsReport r;
    Recorder rec(r);
    if (bytes.size() % kPacketSize != 0) {
        rec.Add("size", -1, -1,
                std::to_string(bytes.size()) + " bytes is no whole number of packets");
    }
    const int64_t count = int64_t(bytes.size() / kPacketSize);
    r.packets = count;

    // Pass 1: packets, continuity, PSI, PCRs.
    std::vector<Packet> packets;
    packets.reserve(size_t(count));
    std::map<uint16_t, int> lastCc;
    std::map<uint16_t, bool> duplicated;
    std::map<uint16_t, SectionAssembler> sections;
    std::set<uint16_t> pmtPids;
    std::vector<ProgramEntry> programs;
    std::vector<int64_t> patPackets;
    std::map<uint16_t, std::vector<int64_t>> pmtPackets;
    std::vector<PmtStream> pmtStreams;
    int32_t pmtPcrPid = -1;
    // index is the packet number, value the PCR in 27 MHz ticks.
    struct Pcr {
        int64_t index;
        uint64_t value;
        bool discontinuity;
    };
    std::map<uint16_t, std::vector<Pcr>> pcrs;

    auto onSection = [&](uint16_t pid, const uint8_t* s, size_t n, int64_t at) {
        ++r.sections;
        if (!(s[1] & 0x80)) return;  // no CRC on a short-form section
        // The shortest long-form section has 8 header bytes and 4 of CRC. The size test must come
        // first: the code below reads up to byte 11 and computes n - 4.
        if (n < 12 || SectionCrc(s, n) != 0) {
            rec.Add("crc", at, pid, "section table_id " + Hex(s[0]) + " fails its CRC-32");
            return;
        }
        if (pid == 0 && s[0] == 0x00) {
            // Only section number 0 counts for the repetition interval, so a table split over
            // several sections is counted once per round.
            if (s[6] == 0) patPackets.push_back(at);
            // The first PAT that names a program settles the list; later ones count for the
            // interval alone.
            if (!programs.empty()) return;
            for (size_t i = 8; i + 4 <= n - 4; i += 4) {
                const uint16_t number = GetBE16(s + i);
                const uint16_t p = uint16_t(GetBE16(s + i + 2) & 0x1FFF);
                // Program number 0 names the network PID, not a PMT.
                if (number != 0) {
                    programs.push_back({number, p});
                    pmtPids.insert(p);
                }
            }
            if (!programs.empty()) {
                r.programNumber = programs[0].number;
                r.pmtPid = programs[0].pmtPid;
            }
        } else if (pmtPids.count(pid) && s[0] == 0x02) {
            if (s[6] == 0) pmtPackets[pid].push_back(at);
            // Streams and PCR PID come from the first PMT of the first program. PMTs of the other
            // programs are still recorded for their intervals.
            if (!programs.empty() && GetBE16(s + 3) == programs[0].number && pmtStreams.empty()) {
                pmtPcrPid = GetBE16(s + 8) & 0x1FFF;
                // Skips the program descriptors behind the 12 fixed bytes. Each stream then takes
                // 5 bytes plus its descriptors, and the loop must end exactly at the CRC; any
                // other end means that a length is wrong.
                size_t i = 12 + (GetBE16(s + 10) & 0x0FFF);
                while (i + 5 <= n - 4) {
                    pmtStreams.push_back({s[i], uint16_t(GetBE16(s + i + 1) & 0x1FFF)});
                    i += 5 + (GetBE16(s + i + 3) & 0x0FFF);
                }
                if (i != n - 4) rec.Add("section", at, pid, "PMT loops do not end at its CRC");
            }
        }
    };

    for (int64_t i = 0; i < count; ++i) {
        Packet k;
        if (!ParsePacket(&bytes[size_t(i) * kPacketSize], i, rec, &k)) continue;
        ++r.pidPackets[k.pid];
        if (k.hasPcr) pcrs[k.pid].push_back({i, k.pcr, k.discontinuity});
        if (k.pid != kNullPid) {
            const auto it = lastCc.find(k.pid);
            if (it != lastCc.end() && !k.discontinuity) {
                // The counter moves on with payload and wraps from 15 to 0; without payload it
                // must stay as it was.
                const int expected = (k.control & 1) ? (it->second + 1) & 0xF : it->second;
                // A packet with payload may repeat the counter once. duplicated remembers this, so
                // a third packet with the same value is a violation.
                const bool duplicate = (k.control & 1) && k.cc == it->second && !duplicated[k.pid];
                if (k.cc != expected && !duplicate) {
                    rec.Add("continuity", i, k.pid,
                            "counter " + std::to_string(k.cc) + ", expected " +
                                std::to_string(expected));
                }
                duplicated[k.pid] = duplicate;
            }
            // Updated after an error and at a discontinuity as well, so one jump is reported once
            // and counting resumes from the new value.
            lastCc[k.pid] = k.cc;
        }
        if (IsSectionPid(k.pid, pmtPids) && k.payloadSize > 0) {
            sections[k.pid].Push(k, rec, [&](const uint8_t* s, size_t n, int64_t at) {
                onSection(k.pid, s, n, at);
            });
        }
        packets.push_back(k);
    }

    // PCR PID and the constant packet rate.
    r.pcrPid = options.pcrPid >= 0 ? options.pcrPid : pmtPcrPid;
    if (options.pcrPid >= 0 && pmtPcrPid >= 0 && options.pcrPid != pmtPcrPid) {
        rec.Add("pcr-pid", -1, pmtPcrPid, "the PMT names PCR PID " + Hex(pmtPcrPid));
    }
    // operator[] gives an empty list for a PID without PCRs, which leads to pcr-missing below.
    // Without a PCR PID the null PID's list gives the reference something to bind to.
    const auto& pcrList = r.pcrPid >= 0 ? pcrs[uint16_t(r.pcrPid)] : pcrs[kNullPid];
    r.pcrCount = int64_t(pcrList.size());
    TimeBase tb;
    bool timed = false;
    // The PCR refers to the byte holding the last bit of its base (byte 10).
    auto pcrByte = [](int64_t index) { return double(index) * kPacketSize + 10; };
    // A PCR with the discontinuity_indicator starts a new time base
    // (2.4.3.5); each one runs at the same constant packet rate. The time
    // stamps that follow it refer to it: they are moved onto the first time
    // base, the one the buffer simulation runs on.
    struct Segment {
        size_t first, last;  // PCR list indices
        int64_t stampShift;  // 90 kHz, added to the PTS and DTS of its PES packets
    };
    std::vector<Segment> segments;
    if (pcrList.empty()) {
        rec.Add("pcr-missing", -1, r.pcrPid, "no PCR on the PCR PID");
    } else {
        for (size_t i = 0; i < pcrList.size(); ++i) {
            if (i == 0 || pcrList[i].discontinuity)
                segments.push_back({i, i, 0});
            else
                segments.back().last = i;
        }
        double spanBytes = 0, spanTicks = 0;
        for (const Segment& g : segments) {
            const Pcr& a = pcrList[g.first];
            const Pcr& b = pcrList[g.last];
            // A segment with a single PCR, or whose value does not rise, contributes nothing; the
            // test also keeps the unsigned subtraction from wrapping round.
            if (b.value <= a.value) continue;
            spanBytes += pcrByte(b.index) - pcrByte(a.index);
            spanTicks += double(b.value - a.value);
        }
        // Summing bytes and ticks within segments leaves out the jumps between time bases. For
        // example, 9400 bytes in 1080000 ticks (40 ms) give 1880000 bit/s.
        if (spanTicks > 0) r.muxRate = spanBytes * 8 * kClock / spanTicks;
        // A rate from the options drives all timing, while the report keeps the measured one. With
        // neither, timed stays false, and intervals of PSI, unit timing and buffers are not
        // checked.
        const double rate = options.muxRate > 0 ? options.muxRate : r.muxRate;
        const Pcr& a = pcrList.front();
        if (rate > 0) {
            tb = {double(a.value) / kClock, pcrByte(a.index), 8.0 / rate};
            timed = true;
        }
        size_t segment = 0;
        TimeBase own = tb;  // the time base of the PCR's segment
        for (size_t i = 0; i < pcrList.size(); ++i) {
            const Pcr& p = pcrList[i];
            if (timed && segment + 1 < segments.size() && segments[segment + 1].first == i) {
                Segment& g = segments[++segment];
                own = {double(p.value) / kClock, pcrByte(p.index), tb.byteTime};
                // If the first time base puts this byte at 10 s and its PCR says 2 s, the shift is
                // 8 * 90000 = 720000, and a PTS of 2.5 s becomes 10.5 s.
                g.stampShift = std::llround((tb.Of(own.b0) - own.t0) * 90000.0);
            }
            if (timed) {
                // Each segment's line passes through its first PCR, so that one has no error and
                // the others are measured against it.
                const double errorNs = (double(p.value) / kClock - own.Of(pcrByte(p.index))) * 1e9;
                r.maxPcrErrorNs = std::max(r.maxPcrErrorNs, std::abs(errorNs));
                if (std::abs(errorNs) > options.maxPcrErrorNs) {
                    rec.Add("pcr-accuracy", p.index, r.pcrPid,
                            "PCR off the constant rate by " + std::to_string(errorNs) + " ns");
                }
            }
            // Across a discontinuity the difference of two PCRs is no elapsed time.
            if (i == 0 || p.discontinuity) continue;
            // Converted to double before subtracting, so a falling PCR gives a negative interval
            // and not a huge unsigned one.
            const double ms = (double(p.value) - double(pcrList[i - 1].value)) / 27000.0;
            r.maxPcrIntervalMs = std::max(r.maxPcrIntervalMs, ms);
            if (ms > options.maxPcrIntervalMs) {
                rec.Add("pcr-interval", p.index, r.pcrPid,
                        std::to_string(ms) + " ms since the last PCR");
            }
        }
    }

    // PSI presence and repetition.
    auto intervals = [&](const std::vector<int64_t>& at, const char* rule, int32_t pid) {
        // Returns the longest gap in ms between the packets where the sections start, and records
        // each gap above the limit. Without a time base it returns 0 and records nothing.
        double worst = 0;
        if (!timed) return worst;
        for (size_t i = 1; i < at.size(); ++i) {
            const double ms =
                (tb.Of(double(at[i]) * kPacketSize) - tb.Of(double(at[i - 1]) * kPacketSize)) *
                1000;
            worst = std::max(worst, ms);
            if (ms > options.maxPsiIntervalMs) {
                rec.Add(rule, at[i], pid, std::to_string(ms) + " ms since the last one");
            }
        }
        return worst;
    };
    if (patPackets.empty()) rec.Add("pat-missing", -1, 0, "no PAT");
    r.maxPatIntervalMs = intervals(patPackets, "pat-interval", 0);
    for (const ProgramEntry& p : programs) {
        const auto& at = pmtPackets[p.pmtPid];
        if (at.empty())
            rec.Add("pmt-missing", -1, p.pmtPid, "no PMT of program " + std::to_string(p.number));
        r.maxPmtIntervalMs = std::max(r.maxPmtIntervalMs, intervals(at, "pmt-interval", p.pmtPid));
    }

    // PIDs present.
    for (uint16_t pid : options.expectedPids) {
        // count does not insert, so asking for a missing PID leaves pidPackets as it was.
        if (!r.pidPackets.count(pid)) rec.Add("pid-missing", -1, pid, "no packet on the PID");
    }
    if (options.onlyExpectedPids) {
        const std::set<uint16_t> allowed(options.expectedPids.begin(), options.expectedPids.end());
        for (const auto& [pid, n] : r.pidPackets) {
            if (pid != kNullPid && !allowed.count(pid)) {
                rec.Add("pid-unexpected", -1, pid, std::to_string(n) + " packets");
            }
        }
    }

    // Pass 2: the PES layer and the T-STD of the program's video and audio.
    std::map<uint16_t, EsTrack> tracks;
    for (const PmtStream& s : pmtStreams) {
        TsStreamReport sr;
        sr.pid = s.pid;
        sr.streamType = s.type;
        sr.packets = r.pidPackets.count(s.pid) ? r.pidPackets[s.pid] : 0;
        r.streams.push_back(sr);
        // Other stream types appear in the report with their packet count but get no track.
        if (IsVideoType(s.type) || IsAudioType(s.type)) {
            tracks[s.pid].pid = s.pid;
            tracks[s.pid].type = s.type;
        }
    }
    for (const Packet& k : packets) {
        const auto it = tracks.find(k.pid);
        if (it != tracks.end()) it->second.Push(k, rec);  // every packet enters TB
    }
    for (auto& [pid, t] : tracks) {
        // Closes the last PES packet, which no further start flag would end.
        t.EndPes(rec, count);
        // The search succeeds because each track was created together with a stream report for the
        // same PID.
        TsStreamReport& sr = *std::find_if(r.streams.begin(), r.streams.end(),
                                           [&](const TsStreamReport& s) { return s.pid == pid; });
        sr.pesPackets = t.pesPackets;
        // Taken ahead of the shift below, so the report shows the values as coded in the stream.
        if (!t.stamps.empty()) {
            sr.firstPts = t.stamps.front().pts;
            sr.firstDts = t.stamps.front().dts >= 0 ? t.stamps.front().dts : t.stamps.front().pts;
        }
        for (PesStamp& stamp : t.stamps) {
            int64_t shift = 0;
            for (const Segment& g : segments) {
                // Segments are in stream order, so the last match is the latest time base begun at
                // or before the packet where the PES packet starts.
                if (pcrList[g.first].index <= stamp.packet) shift = g.stampShift;
            }
            if (stamp.pts >= 0) stamp.pts += shift;
            if (stamp.dts >= 0) stamp.dts += shift;
        }
        VideoFacts video;
        double period = 0;
        std::vector<AccessUnit> units =
            IsVideoType(t.type) ? VideoUnits(t.es, &video) : AudioUnits(t.es, &period);
        if (IsVideoType(t.type) && video.frameRate > 0) period = 1.0 / video.frameRate;
        sr.accessUnits = int64_t(units.size());
        StampUnits(units, t.stamps, t.es.size(), period);
        if (!options.tstd || !timed) continue;
        CheckUnitTiming(t, units, tb, rec, sr);
        SimulateTstd(t, units, video, tb, rec, sr);
    }
    return r;
}

// Returns the PES packets with their headers, joined from the payloads. Payload ahead of the first
// start flag is dropped, and packets that cannot be parsed are skipped; their violations go into a
// report that is thrown away.
std::vector<std::vector<uint8_t>> PesPacketsOf(const std::vector<uint8_t>& bytes, uint16_t pid) {
    TsReport ignored;
    Recorder rec(ignored);
    std::vector<std::vector<uint8_t>> out;
    bool open = false;
    for (size_t i = 0; i + kPacketSize <= bytes.size(); i += kPacketSize) {
        Packet k;
        if (!ParsePacket(&bytes[i], int64_t(i / kPacketSize), rec, &k) || k.pid != pid) continue;
        if (k.start) {
            out.emplace_back();
            open = true;
        }
        if (open) out.back().insert(out.back().end(), k.payload, k.payload + k.payloadSize);
    }
    return out;
}

// A file that cannot be opened yields a report with a violation of the rule size, so the caller
// needs no separate error path.
TsReport CheckTransportStreamFile(const std::string& path, const TsCheckOptions& options) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        TsReport r;
        Recorder(r).Add("size", -1, -1, "cannot open " + path);
        return r;
    }
    // The extra parentheses make this a variable; without them the line would declare a function.
    // The streambuf iterators read raw bytes and do not skip white space.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    return CheckTransportStream(bytes, options);
}

}  // namespace qeltest
