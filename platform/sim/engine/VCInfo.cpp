// The engine's legacy compression table: the XDCAM compressions (IMX, DV and
// the long-GOP MPEG-2 HD family), each with its raster, rate and coding.

#include "engine/VCInfo.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kov/KOVWrapper.h"
#include "qelsim/Sim.h"
#include "qelsim/VCInfo.h"

namespace {

struct Row {
    VCInfo info;
    // SD compressions: the one SD format of this variant; HD compressions are
    // known to every HD format.
    bool hd;
    std::string shortName;
    std::string longName;
};

// A long-GOP MPEG-2 HD compression. Heights are per picture: a field of an
// interlaced raster, the frame of a progressive one.
Row HD(uint32_t id, const char* family, int32_t profile, int32_t bitRate, uint16_t width,
       uint16_t frameHeight, bool progressive, int32_t rateNum, int32_t rateDen, uint16_t gop) {
    const uint16_t storedFrame = frameHeight == 1080 ? 1088 : frameHeight;
    const uint16_t div = progressive ? 1 : 2;
    const videoFormat_t vf = frameHeight == 720 ? kVideoFormat_720p
                             : progressive      ? kVideoFormat_1080p
                                                : kVideoFormat_1080i;
    char rate[16];
    if (rateDen == 1) {
        std::snprintf(rate, sizeof rate, "%d", rateNum);
    } else {
        std::snprintf(rate, sizeof rate, "%.2f", static_cast<double>(rateNum) / rateDen);
    }
    const std::string scan = std::to_string(frameHeight) + (progressive ? "p " : "i ") + rate;
    return {VCInfo({id, vf, profile, bitRate, 2, rateNum, rateDen, progressive, width,
                    static_cast<uint16_t>(frameHeight / div), width,
                    static_cast<uint16_t>(storedFrame / div), gop}),
            true, std::string(family) + " " + scan,
            std::string(family) + " " + std::to_string(width) + "x" + scan};
}

// An SD compression in one of the two SD formats (interlaced, 4:3).
Row SD(uint32_t id, videoFormat_t vf, const char* name, int32_t bitRate, uint16_t displayLines,
       uint16_t storedLines) {
    const bool ntsc = vf == kVideoFormat_NTSC;
    return {VCInfo({id, vf, 0, bitRate, 1, ntsc ? 30000 : 25, ntsc ? 1001 : 1, false, 720,
                    static_cast<uint16_t>(displayLines / 2), 720,
                    static_cast<uint16_t>(storedLines / 2), 1}),
            false, name, std::string(name) + (ntsc ? " NTSC" : " PAL")};
}

const std::vector<Row>& Rows() {
    constexpr int32_t M = kVCProfile_Main;
    constexpr int32_t P = kVCProfile_422;
    static const std::vector<Row> rows = {
        SD(140, kVideoFormat_NTSC, "DV25 411", 25000000, 480, 480),
        SD(141, kVideoFormat_PAL, "DV25 420", 25000000, 576, 576),
        SD(160, kVideoFormat_NTSC, "IMX 50", 50000000, 486, 512),
        SD(160, kVideoFormat_PAL, "IMX 50", 50000000, 576, 608),
        SD(161, kVideoFormat_NTSC, "IMX 40", 40000000, 486, 512),
        SD(161, kVideoFormat_PAL, "IMX 40", 40000000, 576, 608),
        SD(162, kVideoFormat_NTSC, "IMX 30", 30000000, 486, 512),
        SD(162, kVideoFormat_PAL, "IMX 30", 30000000, 576, 608),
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
    };
    return rows;
}

bool IsHDFormat(videoFormat_t vf) {
    return vf == kVideoFormat_1080i || vf == kVideoFormat_720p || vf == kVideoFormat_1080p;
}

// Any variant of the id (for the queries that do not name a video format).
const Row* AnyRow(uint32_t vcid) {
    for (const Row& row : Rows()) {
        if (row.info.GetID() == vcid) return &row;
    }
    return nullptr;
}

std::mutex g_mutex;
std::set<uint32_t> g_unavailable;

const qelsim::ResetRegistrar g_reset([] {
    std::lock_guard lock(g_mutex);
    g_unavailable.clear();
});

void Copy(char (&name)[kVCNameSize], const std::string& text) {
    std::snprintf(name, kVCNameSize, "%s", text.c_str());
}

}  // namespace

const VCInfo* VCInfo::Get(uint32_t vcid, videoFormat_t videoFormat) {
    for (const Row& row : Rows()) {
        if (row.info.GetID() != vcid) continue;
        if (row.hd ? IsHDFormat(videoFormat) : row.info.GetVideoFormat() == videoFormat) {
            return &row.info;
        }
    }
    return nullptr;
}

bool vcIsLongGOP(uint32_t vcid) {
    if (KOVWrapper::IsVCIDDynamic(vcid)) return KOVWrapper::DynamicCompression(vcid).IsLongGOP();
    const Row* row = AnyRow(vcid);
    return row && row->info.IsLongGOP();
}

int32_t vcProgressive(uint32_t vcid) {
    if (KOVWrapper::IsVCIDDynamic(vcid)) {
        return KOVWrapper::DynamicCompression(vcid).GetProgressive() == 1 ? 1 : 0;
    }
    const Row* row = AnyRow(vcid);
    return row && row->info.IsProgressive() ? 1 : 0;
}

int32_t vcGetBitsPerComponent(uint32_t vcid, videoFormat_t, int32_t, int32_t) {
    // Every compression of the table and of the toolkit's presets codes 8-bit pictures.
    if (KOVWrapper::IsVCIDDynamic(vcid))
        return KOVWrapper::DynamicCompression(vcid).IsValid() ? 8 : 0;
    return AnyRow(vcid) ? 8 : 0;
}

bool vcIsNerovaHD(uint32_t vcid) { return vcid >= 1235 && vcid <= 1239; }

bool vcAvailable(uint32_t vcid) {
    if (KOVWrapper::IsVCIDDynamic(vcid)) return KOVWrapper::DynamicCompression(vcid).IsValid();
    if (!AnyRow(vcid)) return false;
    std::lock_guard lock(g_mutex);
    return g_unavailable.count(vcid) == 0;
}

void vcSName(uint32_t vcid, char (&name)[kVCNameSize], int32_t labelKind) {
    name[0] = '\0';
    if (KOVWrapper::IsVCIDDynamic(vcid)) {
        const KOVWrapper::DynamicCompression dc(vcid);
        if (!dc.IsValid()) return;
        if (dc.GetLegacyVCID() == 0) return Copy(name, dc.GetPreset());
        vcid = dc.GetLegacyVCID();
    }
    if (const Row* row = AnyRow(vcid)) {
        Copy(name, labelKind == kVCLabel_Short ? row->shortName : row->longName);
    }
}

void qelsim::SetCompressionAvailable(uint32_t vcid, bool available) {
    std::lock_guard lock(g_mutex);
    if (available) {
        g_unavailable.erase(vcid);
    } else {
        g_unavailable.insert(vcid);
    }
}
