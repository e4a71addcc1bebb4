/*
 * Decides how an XDCAM export is set up and answers what a project or compression allows. The
 * constructor checks the requested values and derives the MXF format, bit rate, audio depth and
 * device channel count from the compression id. The static queries combine constant tables with
 * the project type. A compression can have a legacy id and a toolkit id: the tables hold legacy
 * ids, so ids are translated on the way in or out when the toolkit encodes. Several queries also
 * read the open project's globals, and their answers change with it.
 */
#include "ImportExport/XdcamExport/XdcamExportSetting.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "core/Assert.h"
#include "core/Console.h"
#include "core/XError.h"
#include "engine/ProjectGlobals.h"
#include "engine/VCInfo.h"
#include "kov/KOVWrapper.h"

#include "ImportExport/XdcamExport/XdcamVCIDs.h"

namespace {

// A row is found by using the XdcamVideoFormat value as index.
struct FormatRow {
    const char* name;
    projType_t referenceProjType;  // asks per-compression questions without a project
    uint32_t vcid;
};

// The order of the rows must follow the enum, since lookups index the table directly; a swapped
// row would give a format another one's name and compression.
constexpr std::array<FormatRow, kXdcVF_Last> kFormats{{
    {"IMX 30", kProjType_NTSC, 162},
    {"IMX 40", kProjType_NTSC, 161},
    {"IMX 50", kProjType_NTSC, 160},
    {"DV 25", kProjType_NTSC, 140},
    {"HD 17.5 Mbits", kProjType_1080i_59_94, 4050},
    {"HD 25 Mbits", kProjType_1080i_59_94, 4004},
    {"HD 35 Mbits", kProjType_1080i_59_94, 4045},
    {"HD 50 Mbits", kProjType_1080i_59_94, 4073},
}};

// Ties a legacy id to its format. Several ids may share a format, and GetXdcamVCID picks among
// them by what the project supports.
struct ResolutionPair {
    uint32_t vcid;
    XdcamVideoFormat format;
};

// HD 25 Mbits has no pair.
constexpr std::array<ResolutionPair, 15> kHDResolutions{{
    {4043, kXdcVF_HD35},
    {4049, kXdcVF_HD17_5},
    {4044, kXdcVF_HD35},
    {4050, kXdcVF_HD17_5},
    {4045, kXdcVF_HD35},
    {4051, kXdcVF_HD17_5},
    {4072, kXdcVF_HD35},
    {4070, kXdcVF_HD17_5},
    {4073, kXdcVF_HD50},
    {4074, kXdcVF_HD50},
    {4075, kXdcVF_HD50},
    {4076, kXdcVF_HD50},
    {4077, kXdcVF_HD50},
    {4078, kXdcVF_HD50},
    {4079, kXdcVF_HD50},
}};

// These ids have no format attached. They are offered as resolutions when the caller does not
// restrict the list to the first table, and GetXdcamVCID does not consider them.
constexpr std::array<uint32_t, 10> kFurtherHDResolutions{4080, 4081, 4082, 4083, 4084,
                                                         4085, 4086, 4087, 4088, 4089};

constexpr std::array<ResolutionPair, 5> kSDResolutions{{
    {140, kXdcVF_DV25},
    {141, kXdcVF_DV25},
    {162, kXdcVF_IMX30},
    {161, kXdcVF_IMX40},
    {160, kXdcVF_IMX50},
}};

constexpr uint32_t kVCID_DV25NTSC = 140;
constexpr uint32_t kVCID_DV25PAL = 141;
// The three IMX ids are consecutive and fall as the rate rises, so 160 is the lower end of the
// range tested in AppendAudioBitDepths and 162 the upper.
constexpr uint32_t kVCID_IMX50 = 160;
constexpr uint32_t kVCID_IMX40 = 161;
constexpr uint32_t kVCID_IMX30 = 162;

constexpr const char* kInvalidCompression = "XDCAM: Invalid compression type.";

// The row of a format, after the assertion that the format is in the table;
// null (nothing to answer) when a host's "continue" passes over the failed
// assertion.
const FormatRow* CheckedFormatRow(XdcamVideoFormat xdcFormat) {
    FTL_ASSERT(xdcFormat >= 0 && xdcFormat < kXdcVF_Last);
    // The cast lets one comparison cover both ends: -1 becomes 4294967295 and fails it like a
    // value that is too large.
    if (static_cast<uint32_t>(xdcFormat) >= kXdcVF_Last) return nullptr;
    return &kFormats[static_cast<size_t>(xdcFormat)];
}

// GetSupportedResolutions with the toolkit switch already read.
std::vector<uint32_t> SupportedResolutions(projType_t projType, bool firstTableOnly, bool toolkit) {
    // The caller reads the toolkit switch once and passes it in, so that the ids returned here and
    // the caller's own translation of them agree.
    std::vector<uint32_t> vcids;
    const videoFormat_t videoFormat = Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(projType);
    if (!Qel_ProjectTypeUtils::VideoFormatTypeIsSD(videoFormat)) {
        // An HD id is translated before the test, so compatibility is judged for the id that is
        // handed out. Incompatible ids are left out silently, and the list can be empty.
        const auto consider = [&](uint32_t legacy) {
            const uint32_t vcid = toolkit ? LegacyToDynamicVCID(legacy) : legacy;
            if (IsVCIDCompatibleWithProject(vcid, projType, videoFormat)) vcids.push_back(vcid);
        };
        for (const ResolutionPair& pair : kHDResolutions) consider(pair.vcid);
        if (firstTableOnly) return vcids;
        for (uint32_t legacy : kFurtherHDResolutions) consider(legacy);
        return vcids;
    }
    if (videoFormat == kVideoFormat_NTSC || videoFormat == kVideoFormat_PAL) {
        // DV 25 has one id per standard, 140 for NTSC and 141 for PAL. SD rasters that are neither
        // get the IMX ids alone.
        const uint32_t dv = videoFormat == kVideoFormat_NTSC ? kVCID_DV25NTSC : kVCID_DV25PAL;
        if (vcAvailable(dv)) vcids.push_back(dv);
    }
    for (uint32_t imx : {kVCID_IMX30, kVCID_IMX40, kVCID_IMX50}) {
        if (vcAvailable(imx)) vcids.push_back(imx);
    }
    // For SD the availability is asked with legacy ids, so the translation has to wait until the
    // list is complete.
    if (toolkit) {
        for (uint32_t& vcid : vcids) vcid = LegacyToDynamicVCID(vcid);
    }
    return vcids;
}

// Appends to the list without clearing it. HD yields one depth, chosen by bit rate; SD yields 16
// and, for IMX, 24 as well.
void AppendAudioBitDepths(uint32_t vcid, projType_t projType, bool toolkit,
                          std::vector<uint32_t>& bitDepths) {
    const videoFormat_t videoFormat = Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(projType);
    // Stays 0 when neither the toolkit nor the engine knows the id; an HD raster then gets 16
    // bits.
    uint64_t bitRate = 0;
    const KOVWrapper::DynamicCompression dc(vcid);
    if (dc.IsValid()) {
        bitRate = dc.GetMaxBitRate();
    } else if (const VCInfo* info = VCInfo::Get(vcid, videoFormat)) {
        bitRate = static_cast<uint64_t>(info->GetBitRate());
    }
    if (Qel_ProjectTypeUtils::VideoFormatTypeIsHD(videoFormat)) {
        // The match is exact: 50000000 gives 24 bits, 35000000 gives 16.
        bitDepths.push_back(bitRate == 50000000 ? 24 : 16);
    } else if (Qel_ProjectTypeUtils::VideoFormatTypeIsSD(videoFormat)) {
        bitDepths.push_back(16);
        // The range below is one of legacy ids, so a toolkit id must be turned back first. 161
        // gets 16 and 24 bits, 140 keeps 16.
        const uint32_t legacy = toolkit ? DynamicToLegacyVCID(vcid) : vcid;
        if (legacy >= kVCID_IMX50 && legacy <= kVCID_IMX30) bitDepths.push_back(24);
    }
}

// A limit text of the toolkit as a GOP length.
bool ParseGopLimit(const std::string& text, uint32_t& value) {
    const char* end = text.data() + text.size();
    // from_chars stops at the first character that is no digit, hence the test that the whole text
    // was used: "15" is read as 15, while "15x", an empty text and a number too large for 32 bits
    // are refused. After a refusal the value may already have been changed, so callers must not
    // use it.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace

XdcamExportSetting::XdcamExportSetting(uint32_t vcid, uint32_t audioBitDepth, bool useMarks,
                                       bool useEnabledTracks, bool exportInactiveAudioTracks,
                                       bool exportToDevice, uint32_t aspectRatio,
                                       bool forceReencode, bool useARD_ZDFPreset,
                                       bool useAudioMapping, uint32_t minGop, uint32_t maxGop)
    : m_useMarks(useMarks),
      m_useEnabledTracks(useEnabledTracks),
      m_exportInactiveAudioTracks(exportInactiveAudioTracks),
      m_forceReencode(forceReencode),
      m_useAudioMapping(useAudioMapping),
      m_exportToDevice(exportToDevice),
      m_useARD_ZDFPreset(useARD_ZDFPreset),
      m_vcid(vcid),
      m_requestedAudioBitDepth(audioBitDepth) {
    // The bit depth comes from the host: a wrong one is reported like an
    // assertion and refused with an error, never a reason to end the host.
    if (audioBitDepth != 16 && audioBitDepth != 24) {
        static constexpr const char* kBitDepthCheck = "audioBitDepth == 16 || audioBitDepth == 24";
        __FtlAssertFailed(kBitDepthCheck, __FILE__, __LINE__);
        +XError(kBitDepthCheck);
    }

    // Engine compressions are looked up for the raster of the open project, so the same id can be
    // accepted in one project and refused in another.
    const videoFormat_t videoFormat = Qel_gVideoFormat();
    // 1 and 2 are taken as given, 0 asks for the ratio that belongs to the compression, and other
    // values raise an error.
    if (aspectRatio == 1 || aspectRatio == 2) {
        m_aspectRatio = aspectRatio;
    } else if (aspectRatio != 0) {
        +XError("Invalid aspect ratio").AddParam("u_int aspectRatio", aspectRatio);
    } else {
        // Refuses an unknown id before its aspect ratio is asked for.
        if (!KOVWrapper::IsVCIDDynamic(vcid) && !VCInfo::Get(vcid, videoFormat)) {
            +XError(kInvalidCompression);
        }
        m_aspectRatio = GetAspectRatioOfVCID(vcid, videoFormat);
    }

    // DV and IMX keep this 0; the LongGOP branch below replaces it.
    SetBitRate(0);
    // LongGOP is settled completely in this branch, which returns. The code after it deals with DV
    // and IMX ids.
    if (vcIsLongGOP(vcid)) {
        m_xdcamFormat = NvGenericXDCAM_MXF::ksVideoFormat_LongGOP;
        int32_t profile;
        const KOVWrapper::DynamicCompression dc(vcid);
        if (dc.IsValid()) {
            profile = dc.GetProfile();
            SetBitRate(static_cast<int32_t>(dc.GetMaxBitRate()));
            // GOP limits take effect for toolkit compressions and when both are given; a 0 in
            // either leaves the id as it came. Otherwise m_vcid becomes a new id that carries the
            // limits, while profile and rate still come from the original one.
            if (minGop != 0 && maxGop != 0) {
                m_vcid = SetMinMaxGopSize(dc.GetVCID(), minGop, maxGop);
                // An id of 0 means that no compression with these limits could be made.
                if (m_vcid == 0) +XError(kInvalidCompression);
            }
        } else {
            const VCInfo* info = VCInfo::Get(vcid, videoFormat);
            if (!info) +XError(kInvalidCompression);
            profile = info->GetProfile();
            SetBitRate(info->GetBitRate());
        }
        m_audioBitDepth = audioBitDepth;
        // A device takes 8 channels for the 4:2:2 profile and 4 for others. 0 stands for a file
        // export, which has no device limit.
        m_deviceAudioChannels = exportToDevice ? (profile == kVCProfile_422 ? 8 : 4) : 0;
        return;
    }

    // The cases below are legacy ids, so a toolkit id is translated first. An id outside the five
    // cases raises an error.
    const uint32_t legacy = IsXdcamCodecToolkitEncodeEnabled() ? DynamicToLegacyVCID(vcid) : vcid;
    switch (legacy) {
        case kVCID_DV25NTSC:
        case kVCID_DV25PAL:
            m_xdcamFormat = NvGenericXDCAM_MXF::ksVideoFormat_DV25;
            break;
        case kVCID_IMX50:
            m_xdcamFormat = NvGenericXDCAM_MXF::ksVideoFormat_IMX50;
            break;
        case kVCID_IMX40:
            m_xdcamFormat = NvGenericXDCAM_MXF::ksVideoFormat_IMX40;
            break;
        case kVCID_IMX30:
            m_xdcamFormat = NvGenericXDCAM_MXF::ksVideoFormat_IMX30;
            break;
        default:
            +XError("XDCAM: Incompatible disk format");
    }
    // A file export keeps the requested depth for DV as well; the limits below belong to devices.
    if (!exportToDevice) {
        m_audioBitDepth = audioBitDepth;
        m_deviceAudioChannels = 0;
    } else if (m_xdcamFormat == NvGenericXDCAM_MXF::ksVideoFormat_DV25) {
        // Overrides the request. m_requestedAudioBitDepth keeps the old value, so a caller can
        // notice the difference and tell the user.
        m_audioBitDepth = 16;
        m_deviceAudioChannels = 4;
    } else {
        // IMX discs carry 8 channels of 16 bits or 4 of 24.
        m_audioBitDepth = audioBitDepth;
        m_deviceAudioChannels = audioBitDepth == 24 ? 4 : 8;
    }
}

// Changes nothing in the object: it answers an id with the limits built in, or the id it was given
// when the compression cannot be adjusted or a limit is 0.
uint32_t XdcamExportSetting::SetMinMaxGopSize(uint32_t vcid, uint32_t minGop,
                                              uint32_t maxGop) const {
    const KOVWrapper::DynamicCompression dc(vcid);
    if (!dc.IsValid() || minGop == 0 || maxGop == 0) return vcid;
    uint32_t lower = 0;
    uint32_t upper = 0;
    if (!IsGopSizeAdjustable(vcid, &lower, &upper) || lower == 0 || upper == 0) return vcid;

    uint32_t useMin = minGop;
    uint32_t useMax = maxGop;
    // Both tests look at the values as passed in, so a crossed pair resets both ends. With limits
    // of 1 and 15, a request of 12 to 6 becomes 1 to 15, while 5 to 30 keeps its 5 and gets 15 as
    // maximum.
    if (minGop > maxGop || minGop < lower || minGop > upper) {
        dprintf1(
            "XdcamExportSetting: Invalid minimum GOP size value, set to default value. old = %d, "
            "new = %d\n",
            static_cast<int32_t>(minGop), static_cast<int32_t>(lower));
        useMin = lower;
    }
    if (minGop > maxGop || maxGop < lower || maxGop > upper) {
        dprintf1(
            "XdcamExportSetting: Invalid maximum GOP size value, set to default value. old = %d, "
            "new = %d\n",
            static_cast<int32_t>(maxGop), static_cast<int32_t>(upper));
        useMax = upper;
    }
    return ForgeVCIDWithGopLimits(dc, useMin, useMax);
}

void XdcamExportSetting::GetAllXdcamFormats(std::vector<XdcamVideoFormat>& formats) {
    formats.clear();
    for (int32_t f = 0; f < kXdcVF_Last; ++f) formats.push_back(static_cast<XdcamVideoFormat>(f));
}

// Replaces the list with the formats that suit the open project. It stays empty for a project type
// without XDCAM formats.
void XdcamExportSetting::GetAvailableXDCamVideoFormat(std::vector<XdcamVideoFormat>& formats) {
    formats.clear();
    switch (Qel_gProjType()) {
        case kProjType_PAL:
        case kProjType_NTSC:
            formats = {kXdcVF_DV25, kXdcVF_IMX30, kXdcVF_IMX40, kXdcVF_IMX50};
            break;
        case kProjType_1080i_50:
        case kProjType_1080i_59_94:
        case kProjType_1080p_23_976:
            // For these three types the raster width decides: 1920 gives HD 50, 1440 the three
            // lower rates, and another width leaves the list empty.
            if (Qel_gRasterWidth() == 1920) {
                formats = {kXdcVF_HD50};
            } else if (Qel_gRasterWidth() == 1440) {
                formats = {kXdcVF_HD17_5, kXdcVF_HD25, kXdcVF_HD35};
            }
            break;
        case kProjType_720p_50:
        case kProjType_720p_59_94:
        case kProjType_1080p_25:
        case kProjType_1080p_29_97:
            formats = {kXdcVF_HD50};
            break;
        default:
            break;
    }
}

const char* XdcamExportSetting::GetXdcamFormatName(XdcamVideoFormat format) {
    // An invalid format gets a printable name and no assertion, unlike CheckedFormatRow. The cast
    // makes negative values fail the test too.
    if (static_cast<uint32_t>(format) >= kXdcVF_Last) return "Unknown";
    return kFormats[static_cast<size_t>(format)].name;
}

const char* XdcamExportSetting::GetAspectRatioDisplayName(uint32_t aspectRatio) {
    // Anything but 1 reads as 16:9, including the 0 with which the constructor is asked to choose.
    return aspectRatio == 1 ? "4:3" : "16:9";
}

const char* XdcamExportSetting::GetAudioBitDepthDisplayName(uint32_t bitDepth) {
    // Anything but 24 reads as 16 bits.
    return bitDepth == 24 ? "24 Bits" : "16 Bits";
}

void XdcamExportSetting::GetResolutionDisplayName(uint32_t vcid, std::string& name) {
    char text[kVCNameSize];
    vcSName(vcid, text, kVCLabel_Short);
    name = text;
}

void XdcamExportSetting::GetSupportedResolutions(projType_t projType, std::vector<uint32_t>& vcids,
                                                 bool firstTableOnly) {
    // Assigns the result, so earlier entries of the caller's list are lost; the aspect ratio and
    // bit depth queries append instead.
    vcids = SupportedResolutions(projType, firstTableOnly, IsXdcamCodecToolkitEncodeEnabled());
}

bool XdcamExportSetting::IsResolutionSupported(uint32_t vcid, projType_t projType,
                                               bool firstTableOnly) {
    const bool toolkit = IsXdcamCodecToolkitEncodeEnabled();
    // The list holds toolkit ids when the switch is on, so a legacy id has to be translated before
    // the search or it would not be found.
    const uint32_t wanted = toolkit ? LegacyToDynamicVCID(vcid) : vcid;
    const std::vector<uint32_t> vcids = SupportedResolutions(projType, firstTableOnly, toolkit);
    return std::find(vcids.begin(), vcids.end(), wanted) != vcids.end();
}

// Finds the first supported resolution of the project that belongs to the format. The answer is a
// legacy id even when the toolkit encodes, and 0 if there is none; HD 25 Mbits therefore gives 0
// in every project.
uint32_t XdcamExportSetting::GetXdcamVCID(projType_t projType, XdcamVideoFormat format) {
    const bool toolkit = IsXdcamCodecToolkitEncodeEnabled();
    for (uint32_t vcid : SupportedResolutions(projType, true, toolkit)) {
        // The pairs are keyed by legacy id, so toolkit ids are turned back before they are
        // compared.
        const uint32_t legacy = toolkit ? DynamicToLegacyVCID(vcid) : vcid;
        const auto matches = [&](const ResolutionPair& p) {
            return p.vcid == legacy && p.format == format;
        };
        if (std::any_of(kHDResolutions.begin(), kHDResolutions.end(), matches) ||
            std::any_of(kSDResolutions.begin(), kSDResolutions.end(), matches)) {
            return legacy;
        }
    }
    return 0;
}

void XdcamExportSetting::GetSupportedAspectRatios(uint32_t vcid, projType_t projType,
                                                  std::vector<uint32_t>& aspectRatios) {
    const videoFormat_t videoFormat = Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(projType);
    // 16:9 is offered in either case; 4:3 comes before it unless the compression itself is 16:9.
    // The caller's list is not cleared.
    if (GetAspectRatioOfVCID(vcid, videoFormat) != 2) aspectRatios.push_back(1);
    aspectRatios.push_back(2);
}

void XdcamExportSetting::GetSupportedAspectRatios(XdcamVideoFormat format,
                                                  std::vector<uint32_t>& aspectRatios) {
    const FormatRow* row = CheckedFormatRow(format);
    if (!row) return;
    // The row supplies a compression and a reference project type, so the question can be answered
    // whatever project is open.
    const uint32_t vcid =
        IsXdcamCodecToolkitEncodeEnabled() ? LegacyToDynamicVCID(row->vcid) : row->vcid;
    GetSupportedAspectRatios(vcid, row->referenceProjType, aspectRatios);
}

void XdcamExportSetting::GetSupportedAudioBitDepths(uint32_t vcid, projType_t projType,
                                                    std::vector<uint32_t>& bitDepths) {
    const videoFormat_t videoFormat = Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(projType);
    // The switch matters only where the answer depends on the legacy id.
    const bool toolkit = Qel_ProjectTypeUtils::VideoFormatTypeIsSD(videoFormat) &&
                         IsXdcamCodecToolkitEncodeEnabled();
    AppendAudioBitDepths(vcid, projType, toolkit, bitDepths);
}

void XdcamExportSetting::GetSupportedAudioBitDepths(XdcamVideoFormat format,
                                                    std::vector<uint32_t>& bitDepths) {
    const FormatRow* row = CheckedFormatRow(format);
    if (!row) return;
    // Read for every format here, unlike in the overload above, because the row's legacy id must
    // be translated for HD too.
    const bool toolkit = IsXdcamCodecToolkitEncodeEnabled();
    const uint32_t vcid = toolkit ? LegacyToDynamicVCID(row->vcid) : row->vcid;
    AppendAudioBitDepths(vcid, row->referenceProjType, toolkit, bitDepths);
}

// Compares frame rates alone; raster and scan are not looked at.
bool XdcamExportSetting::IsCompatible(projType_t projType, uint32_t vcid) {
    double frameRate;
    const KOVWrapper::DynamicCompression dc(vcid);
    if (dc.IsValid()) {
        frameRate = dc.GetSampleRate();
    } else {
        const VCInfo* info =
            VCInfo::Get(vcid, Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(projType));
        // An id that neither the toolkit nor the engine knows for this raster is compatible with
        // nothing.
        if (!info) return false;
        frameRate = info->GetFrameRate();
    }
    const double editRate = Qel_ProjectTypeUtils::ProjectTypeGetEditRateDouble(projType);
    // Both rates are rounded to thousandths, so 30000/1001 and 29.97 both become 29970 and match,
    // whereas 30 becomes 30000 and does not.
    return static_cast<int32_t>(editRate * 1000 + 0.5) ==
           static_cast<int32_t>(frameRate * 1000 + 0.5);
}

// Either pointer may be null if that limit is not wanted. The limits come from the toolkit's texts
// where these can be used and from the default table otherwise.
bool XdcamExportSetting::IsGopSizeAdjustable(uint32_t vcid, uint32_t* minGop, uint32_t* maxGop) {
    const KOVWrapper::DynamicCompression dc(vcid);
    // On false the limits are left unwritten, so callers must set their own start values.
    if (!dc.IsValid() || !dc.IsLongGOP() || dc.IsAVC()) return false;

    bool readable = true;
    if (minGop) readable = ParseGopLimit(dc.GetValue("min_gop_size_limit", true), *minGop);
    if (maxGop)
        readable = ParseGopLimit(dc.GetValue("max_gop_size_limit", true), *maxGop) && readable;
    // A text that cannot be read or a minimum above the maximum discards both limits. 0 marks them
    // as missing for the next step.
    if (!readable || (minGop && maxGop && *minGop > *maxGop)) {
        if (minGop) *minGop = 0;
        if (maxGop) *maxGop = 0;
    }
    if ((minGop && *minGop == 0) || (maxGop && *maxGop == 0)) {
        // The defaults are listed by legacy id. A limit that was read well is kept, and just the
        // one that is 0 is replaced.
        const auto [defaultMin, defaultMax] = GetDefaultGopSize(DynamicToLegacyVCID(vcid));
        if (minGop && *minGop == 0) *minGop = defaultMin;
        if (maxGop && *maxGop == 0) *maxGop = defaultMax;
        // One limit of the toolkit beside one of the table may contradict
        // it (a minimum text "0" beside a maximum of 9): the table's pair.
        if (minGop && maxGop && *minGop > *maxGop) {
            *minGop = defaultMin;
            *maxGop = defaultMax;
        }
    }
    return true;
}

// Names the same nine project types as GetAvailableXDCamVideoFormat, and the two switches should
// change together. The raster width is not tested here, so true can still go with an empty format
// list.
bool XdcamExportSetting::IsXDCamExportAvailableInThisProjectType() {
    switch (Qel_gProjType()) {
        case kProjType_NTSC:
        case kProjType_PAL:
        case kProjType_720p_59_94:
        case kProjType_1080p_23_976:
        case kProjType_1080i_50:
        case kProjType_1080i_59_94:
        case kProjType_1080p_25:
        case kProjType_1080p_29_97:
        case kProjType_720p_50:
            return true;
        default:
            return false;
    }
}
