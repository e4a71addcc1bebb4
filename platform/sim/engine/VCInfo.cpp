// The engine's legacy compression table: the XDCAM compressions (IMX, DV and
// the long-GOP MPEG-2 HD family), DV100 and AVC long GOP, each with its
// raster, rate, coding and essence coding label.

#include "engine/VCInfo.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/NLEMXFLabel.h"
#include "kov/KOVWrapper.h"
#include "qelsim/Sim.h"
#include "qelsim/VCInfo.h"

#include "RasterFreeCompressions.h"

namespace {

// One table entry: the public VCInfo plus what only this file needs. VCInfo::Get hands out
// pointers to the info member, so a row must stay at its address once the table is built.
struct Row {
    VCInfo info;
    // SD compressions: the one SD format of this variant; HD compressions are
    // known to every HD format.
    bool hd;
    // vcIsXDCAMHD tests the start of this name, so changing a family name can change that query's
    // answer as well as the displayed text.
    std::string shortName;
    std::string longName;
    NLEMXF_SMPTE_UL label;
    bool avc = false;  // AVC long GOP, else MPEG-2, DV or DV100 as the family says
};

// 06.0E.2B.34.04.01.01.<version>.04.01.02.02.<b13-b16>: a compressed picture
// coding of the SMPTE labels register.
NLEMXF_SMPTE_UL Coding(uint8_t version, uint8_t b13, uint8_t b14, uint8_t b15, uint8_t b16) {
    return {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, version, 0x04, 0x01, 0x02, 0x02, b13, b14,
             b15, b16}};
}

// Heights here are of the whole frame; HDRow turns them into per-picture heights.
struct HDRaster {
    uint16_t width;
    uint16_t frameHeight;
    uint16_t storedFrameHeight;
    bool progressive;
    int32_t rateNum;
    int32_t rateDen;
};

// An HD compression. Heights are per picture: a field of an interlaced
// raster, the frame of a progressive one.
Row HDRow(uint32_t id, const char* family, int32_t profile, int32_t bitRate, const HDRaster& r,
          uint16_t gop, ChromaSubsampling_t chroma, const NLEMXF_SMPTE_UL& label) {
    // An interlaced 1080-line frame stored as 1088 becomes 540 displayed and 544 stored lines per
    // field. Callers that want frame heights must multiply by two again, as vcDisplaySize does.
    const uint16_t div = r.progressive ? 1 : 2;
    // The 720 test comes first because such a raster is also progressive and would otherwise be
    // taken for 1080p.
    const videoFormat_t vf = r.frameHeight == 720 ? kVideoFormat_720p
                             : r.progressive      ? kVideoFormat_1080p
                                                  : kVideoFormat_1080i;
    char rate[16];
    if (r.rateDen == 1) {
        std::snprintf(rate, sizeof rate, "%d", r.rateNum);
    } else {
        // Fractional rates are rounded to two places: 30000/1001 prints as 29.97 and 24000/1001 as
        // 23.98.
        std::snprintf(rate, sizeof rate, "%.2f", static_cast<double>(r.rateNum) / r.rateDen);
    }
    // For a 1440-wide 1080i row at 30000/1001 this is "1080i 29.97"; the long name puts "1440x" in
    // front of it, the short name does not.
    const std::string scan = std::to_string(r.frameHeight) + (r.progressive ? "p " : "i ") + rate;
    return {VCInfo({id, vf, profile, bitRate, 2, r.rateNum, r.rateDen, r.progressive, r.width,
                    static_cast<uint16_t>(r.frameHeight / div), r.width,
                    static_cast<uint16_t>(r.storedFrameHeight / div), gop, chroma}),
            true, std::string(family) + " " + scan,
            std::string(family) + " " + std::to_string(r.width) + "x" + scan, label};
}

// A long-GOP MPEG-2 HD compression: 1080 lines are stored as 1088.
Row HD(uint32_t id, const char* family, int32_t profile, int32_t bitRate, uint16_t width,
       uint16_t frameHeight, bool progressive, int32_t rateNum, int32_t rateDen, uint16_t gop) {
    const bool p422 = profile == kVCProfile_422;
    // MP@HL, MP@H-14 and 422P@HL long GOP.
    const uint8_t b14 = p422 ? 0x04 : width == 1440 ? 0x05 : 0x03;
    // MPEG-2 codes rows of 16 lines, and 1080 is not a multiple of 16: 68 rows make 1088. 720 is
    // exactly 45 rows and stays as it is.
    const uint16_t stored = frameHeight == 1080 ? 1088 : frameHeight;
    return HDRow(id, family, profile, bitRate,
                 {width, frameHeight, stored, progressive, rateNum, rateDen}, gop,
                 p422 ? kChroma_422 : kChroma_420, Coding(0x03, 0x01, b14, 0x03, 0x00));
}

// An AVC long-GOP HD compression (H.264 High profile, 4:2:0); its bit rate is
// the table's, a multiple of 256 bit/s below the round one.
Row AVC(uint32_t id, const char* family, int32_t bitRate, uint16_t width, int32_t rateNum,
        int32_t rateDen, uint16_t gop) {
    Row row =
        HDRow(id, family, kVCProfile_Main, bitRate, {width, 1080, 1080, false, rateNum, rateDen},
              gop, kChroma_420, Coding(0x0A, 0x01, 0x31, 0x10, 0x01));
    // The profile and chroma passed above equal those of a Main MPEG-2 row, so this flag is what
    // tells the two codings apart in vcIsAVCLongGOP and vcIsXDCAMHD.
    row.avc = true;
    return row;
}

// A DV100 compression (SMPTE 370M); b15 picks its label.
Row DV100(uint32_t id, uint16_t width, uint16_t frameHeight, bool progressive, int32_t rateNum,
          int32_t rateDen, uint8_t b15) {
    return HDRow(id, "DV100", 0, 100000000,
                 {width, frameHeight, frameHeight, progressive, rateNum, rateDen}, 1, kChroma_422,
                 Coding(0x01, 0x02, 0x02, b15, 0x00));
}

// An SD compression in one of the two SD formats (interlaced, 4:3).
Row SD(uint32_t id, videoFormat_t vf, const char* name, int32_t bitRate, uint16_t displayLines,
       uint16_t storedLines, ChromaSubsampling_t chroma, const NLEMXF_SMPTE_UL& label) {
    const bool ntsc = vf == kVideoFormat_NTSC;
    // Both heights are halved because SD rows are interlaced: 576 display lines are kept as 288
    // per field. The GOP length of 1 marks each picture as coded on its own.
    return {VCInfo({id, vf, 0, bitRate, 1, ntsc ? 30000 : 25, ntsc ? 1001 : 1, false, 720,
                    static_cast<uint16_t>(displayLines / 2), 720,
                    static_cast<uint16_t>(storedLines / 2), 1, chroma}),
            false, name, std::string(name) + (ntsc ? " NTSC" : " PAL"), label};
}

// D-10 (SMPTE 386M): the label's last byte counts 625/50 and 525/60 per rate.
Row IMX(uint32_t id, videoFormat_t vf, const char* name, int32_t bitRate, uint8_t pal625) {
    // The caller passes the 625/50 byte, and 525/60 takes the next one: IMX 40 passes 3, so PAL
    // gets 3 and NTSC gets 4. Stored lines exceed display lines in both formats, which
    // GetVideoLineMap relies on to recognize D-10.
    const bool ntsc = vf == kVideoFormat_NTSC;
    return SD(id, vf, name, bitRate, ntsc ? 486 : 576, ntsc ? 512 : 608, kChroma_422,
              Coding(0x01, 0x01, 0x02, 0x01, uint8_t(ntsc ? pal625 + 1 : pal625)));
}

// The table is built on the first call, which C++ makes thread-safe, and never changes afterwards.
// Row pointers therefore stay valid and can be read without a lock.
const std::vector<Row>& Rows() {
    constexpr int32_t M = kVCProfile_Main;
    constexpr int32_t P = kVCProfile_422;
    constexpr auto NTSC = kVideoFormat_NTSC;
    constexpr auto PAL = kVideoFormat_PAL;
    // Order matters: AnyRow returns the first row of an id, and ListedIDs lists ids in this order.
    // Ids 160 to 162 have an NTSC and a PAL row each; the other ids have one row.
    static const std::vector<Row> rows = {
        // IEC DV 525/60 and 625/50.
        SD(140, NTSC, "DV25 411", 25000000, 480, 480, kChroma_411,
           Coding(0x01, 0x02, 0x01, 0x01, 0x00)),
        SD(141, PAL, "DV25 420", 25000000, 576, 576, kChroma_420,
           Coding(0x01, 0x02, 0x01, 0x02, 0x00)),
        IMX(160, NTSC, "IMX 50", 50000000, 1),
        IMX(160, PAL, "IMX 50", 50000000, 1),
        IMX(161, NTSC, "IMX 40", 40000000, 3),
        IMX(161, PAL, "IMX 40", 40000000, 3),
        IMX(162, NTSC, "IMX 30", 30000000, 5),
        IMX(162, PAL, "IMX 30", 30000000, 5),
        HD(4003, "XDCAM HD 25", M, 25000000, 1440, 1080, false, 25, 1, 12),
        HD(4004, "XDCAM HD 25", M, 25000000, 1440, 1080, false, 30000, 1001, 15),
        HD(4043, "XDCAM HD 35", M, 35000000, 1440, 1080, false, 25, 1, 12),
        HD(4044, "XDCAM HD 35", M, 35000000, 1440, 1080, false, 30000, 1001, 15),
        HD(4045, "XDCAM HD 35", M, 35000000, 1440, 1080, true, 24000, 1001, 12),
        HD(4072, "XDCAM HD 35", M, 35000000, 1440, 1080, true, 25, 1, 12),
        HD(4049, "XDCAM HD 17.5", M, 17500000, 1440, 1080, false, 25, 1, 12),
        HD(4050, "XDCAM HD 17.5", M, 17500000, 1440, 1080, false, 30000, 1001, 15),
        HD(4051, "XDCAM HD 17.5", M, 17500000, 1440, 1080, true, 24000, 1001, 12),
        HD(4070, "XDCAM HD 17.5", M, 17500000, 1440, 1080, true, 25, 1, 12),
        HD(4073, "XDCAM HD422 50", P, 50000000, 1920, 1080, false, 30000, 1001, 15),
        HD(4074, "XDCAM HD422 50", P, 50000000, 1920, 1080, false, 25, 1, 12),
        HD(4075, "XDCAM HD422 50", P, 50000000, 1920, 1080, true, 30000, 1001, 15),
        HD(4076, "XDCAM HD422 50", P, 50000000, 1920, 1080, true, 25, 1, 12),
        HD(4077, "XDCAM HD422 50", P, 50000000, 1920, 1080, true, 24000, 1001, 12),
        HD(4078, "XDCAM HD422 50", P, 50000000, 1280, 720, true, 50, 1, 12),
        HD(4079, "XDCAM HD422 50", P, 50000000, 1280, 720, true, 60000, 1001, 12),
        HD(4080, "XDCAM EX 35", M, 35000000, 1920, 1080, false, 30000, 1001, 15),
        HD(4081, "XDCAM EX 35", M, 35000000, 1920, 1080, false, 25, 1, 12),
        HD(4082, "XDCAM EX 35", M, 35000000, 1920, 1080, true, 30000, 1001, 15),
        HD(4083, "XDCAM EX 35", M, 35000000, 1920, 1080, true, 25, 1, 12),
        HD(4084, "XDCAM EX 35", M, 35000000, 1920, 1080, true, 24000, 1001, 12),
        HD(4085, "XDCAM EX 35", M, 35000000, 1280, 720, true, 50, 1, 12),
        HD(4086, "XDCAM EX 35", M, 35000000, 1280, 720, true, 60000, 1001, 12),
        HD(4087, "XDCAM EX 35", M, 35000000, 1280, 720, true, 24000, 1001, 12),
        HD(4088, "XDCAM EX 35", M, 35000000, 1280, 720, true, 30000, 1001, 15),
        HD(4089, "XDCAM EX 35", M, 35000000, 1280, 720, true, 25, 1, 12),
        AVC(4301, "AVC LongG 50", 49999872, 1920, 25, 1, 12),
        AVC(4302, "AVC LongG 50", 49999872, 1920, 30000, 1001, 15),
        AVC(4303, "AVC LongG 25", 24999936, 1440, 25, 1, 12),
        AVC(4304, "AVC LongG 25", 24999936, 1440, 30000, 1001, 15),
        DV100(2400, 1440, 1080, false, 25, 1, 0x06),
        DV100(2401, 1280, 1080, false, 30000, 1001, 0x05),
        DV100(2402, 960, 720, true, 60000, 1001, 0x07),
        DV100(2403, 960, 720, true, 50, 1, 0x08),
    };
    return rows;
}

bool IsHDFormat(videoFormat_t vf) {
    return vf == kVideoFormat_1080i || vf == kVideoFormat_720p || vf == kVideoFormat_1080p;
}

// Any variant of the id (for the queries that do not name a video format).
const Row* AnyRow(uint32_t vcid) {
    // The first match wins, so id 160 gives its NTSC row. Use FindRow where the two SD variants
    // must be told apart.
    for (const Row& row : Rows()) {
        if (row.info.GetID() == vcid) return &row;
    }
    return nullptr;
}

// Guards g_unavailable only; the row table needs no lock.
std::mutex g_mutex;
// Holds the ids that were switched off, so an empty set means the whole table is available.
std::set<uint32_t> g_unavailable;

// Defined after the mutex and the set because objects in one source file are initialized in order,
// so both exist before the callback is registered. The callback takes the lock itself and must not
// be run by code already holding it.
const qelsim::ResetRegistrar g_reset([] {
    std::lock_guard lock(g_mutex);
    g_unavailable.clear();
});

void Copy(char (&name)[kVCNameSize], const std::string& text) {
    // The array reference fixes the buffer size, and longer text is cut to fit with its
    // terminator. The "%s" keeps percent signs in a preset name from being read as a format.
    std::snprintf(name, kVCNameSize, "%s", text.c_str());
}

const Row* FindRow(uint32_t vcid, videoFormat_t videoFormat) {
    for (const Row& row : Rows()) {
        if (row.info.GetID() != vcid) continue;
        // An HD row answers for all three HD formats, even one that is not its own: 4004 is a
        // 1080i row but is also found for 720p. An SD row needs its exact format, so 141 is found
        // for PAL and not for NTSC.
        if (row.hd ? IsHDFormat(videoFormat) : row.info.GetVideoFormat() == videoFormat) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

// The pointer leads into the static table: callers must not delete it and may keep it. It is null
// for an unknown id or a format the row does not serve.
const VCInfo* VCInfo::Get(uint32_t vcid, videoFormat_t videoFormat) {
    const Row* row = FindRow(vcid, videoFormat);
    return row ? &row->info : nullptr;
}

uint32_t VCInfo::GetVideoLineMap(int32_t field) const {
    // SMPTE 377M line maps of the standards' first active (or, for D-10,
    // first coded VBI) lines.
    const bool first = field == 0;
    const bool ntsc = m_videoFormat == kVideoFormat_NTSC;
    const bool sd = ntsc || m_videoFormat == kVideoFormat_PAL;
    // Storing more lines than are displayed is what separates D-10 from DV: 256 against 243 per
    // NTSC field, while DV has 240 for both. The sd test is needed because long-GOP HD rows can
    // differ in the same way, 544 against 540.
    if (sd && m_storedHeight != m_displayHeight) return first ? 7 : (ntsc ? 270 : 320);  // D-10
    if (sd) return first ? 23 : (ntsc ? 285 : 335);                                     // DV
    // A progressive picture has no second field, so its second entry is 0.
    if (m_progressive) return first ? (m_displayHeight == 720 ? 26 : 42) : 0;
    return first ? 21 : 584;
}

bool vcIsLongGOP(uint32_t vcid) {
    // Dynamic ids belong to the codec toolkit and are asked there first; only the others are
    // looked up in the table.
    if (KOVWrapper::IsVCIDDynamic(vcid)) return KOVWrapper::DynamicCompression(vcid).IsLongGOP();
    const Row* row = AnyRow(vcid);
    return row && row->info.IsLongGOP();
}

int32_t vcProgressive(uint32_t vcid) {
    if (KOVWrapper::IsVCIDDynamic(vcid)) {
        return KOVWrapper::DynamicCompression(vcid).GetProgressive() == 1 ? 1 : 0;
    }
    // Raster-free compressions are asked before the table, and one field per frame counts as
    // progressive. An id that no source knows ends as 0, the same answer as interlaced.
    if (const auto p = qelsim::engine::RasterFreePictureOf(vcid)) return p->fields == 1 ? 1 : 0;
    const Row* row = AnyRow(vcid);
    return row && row->info.IsProgressive() ? 1 : 0;
}

int32_t vcGetBitsPerComponent(uint32_t vcid, videoFormat_t, int32_t, int32_t) {
    // Every compression of the table and of the toolkit's presets codes 8-bit pictures.
    if (KOVWrapper::IsVCIDDynamic(vcid))
        return KOVWrapper::DynamicCompression(vcid).IsValid() ? 8 : 0;
    // Zero means the id is unknown, not a depth.
    return AnyRow(vcid) ? 8 : 0;
}

bool vcIsAVCLongGOP(uint32_t vcid) {
    if (KOVWrapper::IsVCIDDynamic(vcid)) {
        const KOVWrapper::DynamicCompression dc(vcid);
        return dc.IsValid() && dc.IsAVC() && dc.IsLongGOP();
    }
    const Row* row = AnyRow(vcid);
    return row && row->avc && row->info.IsLongGOP();
}

bool vcIsXDCAMHD(uint32_t vcid) {
    if (KOVWrapper::IsVCIDDynamic(vcid)) {
        const KOVWrapper::DynamicCompression dc(vcid);
        // A legacy id of 0 means the preset has no table counterpart, so it cannot be matched by
        // name.
        if (!dc.IsValid() || dc.GetLegacyVCID() == 0) return false;
        vcid = dc.GetLegacyVCID();
    }
    const Row* row = AnyRow(vcid);
    // The hd test keeps out the IMX rows, and the GOP and name tests keep out DV100.
    return row && !row->avc && row->hd && row->info.IsLongGOP() &&
           row->shortName.starts_with("XDCAM");
}

// Derives from the depth query alone, so a new depth has to be added there to show up here.
bool vcIs10Bit(uint32_t vcid) { return vcGetBitsPerComponent(vcid, kVideoFormat_None, 0, 0) == 10; }

// A plain range test that does not consult the table, which has no rows for these ids.
bool vcIsNerovaHD(uint32_t vcid) { return vcid >= 1235 && vcid <= 1239; }

// This range mirrors the ids of the DV100 rows; adding such a row outside it means widening the
// test as well.
bool vcIsDV100(uint32_t vcid) { return vcid >= 2400 && vcid <= 2403; }

bool vcIDtoMXFessenceCodingLabel(uint32_t vcid, videoFormat_t videoFormat, ExactEditRate_t,
                                 NLEMXF_SMPTE_UL* label) {
    // On each false return the caller's label is left unwritten, so the result must be checked
    // before using it.
    if (!label) return false;
    if (KOVWrapper::IsVCIDDynamic(vcid)) {
        const KOVWrapper::DynamicCompression dc(vcid);
        if (!dc.IsValid()) return false;
        *label =
            AAF_SMPTE_UL_to_NLEMXF_SMPTE_UL(OlkConvertUIDtoSMPTEUL(dc.GetEssenceCodingLabel()));
        return true;
    }
    // The format is needed here because the label differs between SD variants: for IMX 50 the last
    // byte is 1 in PAL and 2 in NTSC.
    const Row* row = FindRow(vcid, videoFormat);
    if (!row) return false;
    *label = row->label;
    return true;
}

bool vcAvailable(uint32_t vcid) {
    // For a dynamic id only validity counts; the switched-off set is not consulted, so
    // SetCompressionAvailable does not affect it.
    if (KOVWrapper::IsVCIDDynamic(vcid)) return KOVWrapper::DynamicCompression(vcid).IsValid();
    if (!AnyRow(vcid)) return false;
    std::lock_guard lock(g_mutex);
    return g_unavailable.count(vcid) == 0;
}

void vcSName(uint32_t vcid, char (&name)[kVCNameSize], int32_t labelKind) {
    // Cleared first so that an unknown or invalid id leaves an empty string instead of old buffer
    // content.
    name[0] = '\0';
    if (KOVWrapper::IsVCIDDynamic(vcid)) {
        const KOVWrapper::DynamicCompression dc(vcid);
        if (!dc.IsValid()) return;
        // A preset without a legacy id has a single name, used for both label kinds. One with a
        // legacy id goes on to the table and takes its name from there.
        if (dc.GetLegacyVCID() == 0) return Copy(name, dc.GetPreset());
        vcid = dc.GetLegacyVCID();
    }
    if (const Row* row = AnyRow(vcid)) {
        Copy(name, labelKind == kVCLabel_Short ? row->shortName : row->longName);
    }
}

void qelsim::SetCompressionAvailable(uint32_t vcid, bool available) {
    // Repeating a call with the same value changes nothing. Ids missing from the table may be
    // stored too, but vcAvailable rejects them before it looks at the set.
    std::lock_guard lock(g_mutex);
    if (available) {
        g_unavailable.erase(vcid);
    } else {
        g_unavailable.insert(vcid);
    }
}

namespace {

const std::vector<uint32_t>& ListedIDs() {
    static const std::vector<uint32_t> ids = [] {
        std::vector<uint32_t> out;
        for (const Row& row : Rows()) {
            const uint32_t id = row.info.GetID();
            // Drops the second row of two-format ids, so the 43 rows give 40 ids, each at the
            // place of its first row.
            if (out.empty() || std::find(out.begin(), out.end(), id) == out.end()) {
                out.push_back(id);
            }
        }
        return out;
    }();
    return ids;
}

}  // namespace

// Counts switched-off ids too, so a caller that lists choices has to ask vcAvailable for each one.
int32_t vcNum() { return static_cast<int32_t>(ListedIDs().size()); }

uint32_t vcGetOneID(int32_t index) {
    const std::vector<uint32_t>& ids = ListedIDs();
    // Valid indexes run from 0 to vcNum() - 1. Zero can signal a bad index because no row uses it
    // as an id.
    if (index < 0 || static_cast<size_t>(index) >= ids.size()) return 0;
    return ids[static_cast<size_t>(index)];
}
