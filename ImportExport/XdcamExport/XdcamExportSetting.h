#pragma once

// One XDCAM export request (compression, audio, dialog flags, device target,
// aspect ratio, GOP limits) and the format queries of the host's XDCAM export
// dialog and device code.
//
// Compression ids (VCIDs) are the engine's fixed (legacy) ids or, when the
// codec-toolkit path is on (IsXdcamCodecToolkitEncodeEnabled), dynamic ids
// forged by the codec toolkit; the queries then answer dynamic ids.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ProjectType.h"

#include "ImportExport/QelExport.h"
#include "ImportExport/XdcamExport/NvMxfVideoFormat.h"

// The XDCAM formats of the export dialog. Note the order differs from the
// encoder's NvGenericXDCAM_MXF::VideoFormat (IMX 50 first there).
enum XdcamVideoFormat : int32_t {
    kXdcVF_IMX30 = 0,
    kXdcVF_IMX40 = 1,
    kXdcVF_IMX50 = 2,
    kXdcVF_DV25 = 3,
    kXdcVF_HD17_5 = 4,
    kXdcVF_HD25 = 5,
    kXdcVF_HD35 = 6,
    kXdcVF_HD50 = 7,
    kXdcVF_Last = 8,
};

class QEL_EXPORT XdcamExportSetting {
public:
    // Raises XError "Invalid aspect ratio" (aspect ratio other than 0, 1, 2),
    // "XDCAM: Invalid compression type." (a compression the engine and the
    // toolkit do not know, or GOP limits that cannot be forged), "XDCAM:
    // Incompatible disk format" (a compression that is neither long-GOP, IMX
    // nor DV) and "audioBitDepth == 16 || audioBitDepth == 24" (any other bit
    // depth). Aspect ratio 0 takes the compression's own. With both GOP
    // limits non-zero, a long-GOP toolkit compression is replaced by one
    // forged with those limits.
    XdcamExportSetting(uint32_t vcid, uint32_t audioBitDepth, bool useMarks, bool useEnabledTracks,
                       bool exportInactiveAudioTracks, bool exportToDevice, uint32_t aspectRatio,
                       bool forceReencode, bool useARD_ZDFPreset, bool useAudioMapping,
                       uint32_t minGop, uint32_t maxGop);

    bool UseMarks() const { return m_useMarks != 0; }
    bool UseEnabledTracks() const { return m_useEnabledTracks != 0; }
    bool IsExportingInactiveAudioTracks() const { return m_exportInactiveAudioTracks != 0; }
    bool ForceReencode() const { return m_forceReencode; }
    bool UseAudioMapping() const { return m_useAudioMapping != 0; }
    bool IsExportToDevice() const { return m_exportToDevice; }
    bool UseARD_ZDFPreset() const { return m_useARD_ZDFPreset; }
    uint32_t GetVCID() const { return m_vcid; }
    // 0 unless exporting to a device.
    int32_t GetNumAudioChannelsSupportedByDevice() const { return m_deviceAudioChannels; }
    // Bits per second of a long-GOP compression; 0 for IMX and DV.
    int32_t GetBitRate() const { return m_bitRate; }
    NvGenericXDCAM_MXF::VideoFormat GetXdcamFormat() const { return m_xdcamFormat; }
    // The effective bit depth, 16 or 24.
    uint32_t GetAudioBitDepth() const { return m_audioBitDepth; }
    uint32_t GetOriginallyRequestedAudioBitDepth() const { return m_requestedAudioBitDepth; }
    // 1 = 4:3, 2 = 16:9.
    uint32_t GetAspectRatio() const { return m_aspectRatio; }
    uint32_t GetAudioSampleRate() const { return 48000; }
    uint32_t GetNumVideoTracksToExport() const { return 1; }
    uint32_t GetNumBytesPerAudioSample() const { return m_audioBitDepth / 8; }

    // The VCID to use for vcid with these GOP limits: a forged one, or vcid
    // itself when the compression's GOP is not adjustable or a limit is 0.
    // Limits outside the compression's range are replaced by its own (with a
    // console line each).
    uint32_t SetMinMaxGopSize(uint32_t vcid, uint32_t minGop, uint32_t maxGop) const;

    static void GetAllXdcamFormats(std::vector<XdcamVideoFormat>& formats);
    // The formats offered in the current project (type and raster width).
    static void GetAvailableXDCamVideoFormat(std::vector<XdcamVideoFormat>& formats);
    static const char* GetXdcamFormatName(XdcamVideoFormat format);
    static const char* GetAspectRatioDisplayName(uint32_t aspectRatio);
    static const char* GetAudioBitDepthDisplayName(uint32_t bitDepth);
    static void GetResolutionDisplayName(uint32_t vcid, std::string& name);
    // The VCIDs usable in the project type (cleared first); for HD types
    // only those of the format table when firstTableOnly.
    static void GetSupportedResolutions(projType_t projType, std::vector<uint32_t>& vcids,
                                        bool firstTableOnly);
    static bool IsResolutionSupported(uint32_t vcid, projType_t projType, bool firstTableOnly);
    // The legacy VCID of the format in the project type; 0 when none.
    static uint32_t GetXdcamVCID(projType_t projType, XdcamVideoFormat format);
    // The next four append to the caller's list.
    static void GetSupportedAspectRatios(uint32_t vcid, projType_t projType,
                                         std::vector<uint32_t>& aspectRatios);
    static void GetSupportedAspectRatios(XdcamVideoFormat format,
                                         std::vector<uint32_t>& aspectRatios);
    static void GetSupportedAudioBitDepths(uint32_t vcid, projType_t projType,
                                           std::vector<uint32_t>& bitDepths);
    static void GetSupportedAudioBitDepths(XdcamVideoFormat format,
                                           std::vector<uint32_t>& bitDepths);
    // Whether the compression's frame rate is the project's edit rate.
    static bool IsCompatible(projType_t projType, uint32_t vcid);
    // Whether the GOP length of the compression may be set; the limits go to
    // the pointers that are not null.
    static bool IsGopSizeAdjustable(uint32_t vcid, uint32_t* minGop, uint32_t* maxGop);
    static bool IsXDCamExportAvailableInThisProjectType();

private:
    void SetBitRate(int32_t bitRate) { m_bitRate = bitRate; }

    uint8_t m_useMarks;
    uint8_t m_useEnabledTracks;
    uint8_t m_exportInactiveAudioTracks;
    bool m_forceReencode;
    uint8_t m_useAudioMapping;
    bool m_exportToDevice;
    bool m_useARD_ZDFPreset;
    uint32_t m_vcid;
    int32_t m_deviceAudioChannels = 0;
    int32_t m_bitRate = 0;
    NvGenericXDCAM_MXF::VideoFormat m_xdcamFormat = NvGenericXDCAM_MXF::ksVideoFormat_None;
    uint32_t m_audioBitDepth = 0;
    uint32_t m_requestedAudioBitDepth;
    uint32_t m_aspectRatio = 0;
};
