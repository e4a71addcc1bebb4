#pragma once

// An XDCAM volume: its root, name and the host's information value. Every
// query reads the volume's MEDIAPRO.XML again; nothing is cached.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ImportExport/XdcamExport/XdcamDevice.h"

class XdcamDeviceImpl : public XdcamDevice {
public:
    // Raises "CORE_PATH_TOO_LONG" for a root longer than a host path; a
    // longer name is cut to kMaxHostPathLength units.
    XdcamDeviceImpl(std::u16string_view rootPath, std::u16string_view volumeName,
                    bool forwardSlashes, uint32_t volumeValue);

    const char16_t* GetRootPath() const override { return m_rootPath.c_str(); }
    bool UsesForwardSlashes() const override { return m_forwardSlashes; }
    uint32_t GetVolumeInfoValue() const override { return m_volumeValue; }
    const char16_t* GetVolumeName() const override { return m_volumeName.c_str(); }
    void GetSupportedResolutions(std::vector<uint32_t>& vcids) const override;
    void GetSupportedAudioBitDepths(uint32_t vcid, std::vector<uint32_t>& bitDepths) const override;
    void GetSupportedAspectRatios(uint32_t vcid,
                                  std::vector<uint32_t>& aspectRatios) const override;
    boost::shared_ptr<ExportWriter> CreateExportWriter() const override;

    // The host path of the first clip file above materialCount that does not
    // exist.
    std::u16string NextClipPath(size_t materialCount) const;

private:
    std::u16string m_rootPath;
    std::u16string m_volumeName;
    bool m_forwardSlashes;
    uint32_t m_volumeValue;
};
