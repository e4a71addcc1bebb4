#pragma once

// The XDCAM media the host can export to: mounted discs and folders whose
// root holds MEDIAPRO.XML. A device answers what its material is recorded in
// and makes the writer of its next clip file, which the host hands to
// ExportToXdcamFileWithStatus.

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "ImportExport/QelExport.h"
#include "ImportExport/common/ExportWriter.h"

class QEL_EXPORT XdcamDevice {
public:
    XdcamDevice();
    XdcamDevice(const XdcamDevice& other);
    virtual ~XdcamDevice();

    // The volume's root as a host path ending with "\", terminated.
    virtual const char16_t* GetRootPath() const = 0;
    virtual bool UsesForwardSlashes() const = 0;
    // The host's volume information value, kept as the drive list gave it.
    virtual uint32_t GetVolumeInfoValue() const = 0;
    virtual const char16_t* GetVolumeName() const = 0;
    // The VCID the volume's material is recorded in, or (when MEDIAPRO.XML
    // names none) the XDCAM VCIDs of the current project; replaces the list.
    virtual void GetSupportedResolutions(std::vector<uint32_t>& vcids) const = 0;
    // The material's bit depth, replacing the list; when MEDIAPRO.XML names
    // no SD material, those of the compression in the current project,
    // appended.
    virtual void GetSupportedAudioBitDepths(uint32_t vcid,
                                            std::vector<uint32_t>& bitDepths) const = 0;
    // Those of the compression in the current project, appended.
    virtual void GetSupportedAspectRatios(uint32_t vcid,
                                          std::vector<uint32_t>& aspectRatios) const = 0;
    // The writer of the next clip file, Clip\C<n>.MXF with n the first number
    // above the number of materials whose file does not exist; null when
    // MEDIAPRO.XML cannot be read. Raises when the path does not fit a host
    // path or the file cannot be made.
    virtual boost::shared_ptr<ExportWriter> CreateExportWriter() const = 0;

    // The material's project type is the current project's, or its 1080
    // counterpart at the same rate (1080i 50 with 1080p 25, 1080i 59.94 with
    // 1080p 29.97). False when MEDIAPRO.XML cannot be read.
    bool IsDeckAndProjectCompatible() const;
};

class QEL_EXPORT XdcamDeviceList {
public:
    XdcamDeviceList();
    // Copies share the devices; the last list to go deletes them.
    XdcamDeviceList(const XdcamDeviceList& other);
    XdcamDeviceList& operator=(const XdcamDeviceList& other);
    ~XdcamDeviceList();

    int32_t GetNumDevices() const;
    // The list keeps the device. A failed assertion (index not below the
    // count) answers null when the host lets it continue.
    XdcamDevice* GetDevice(int32_t deviceIndex) const;

    // The XDCAM volumes that are mounted, in the drive list's order. With
    // firstOnly at most one device per volume group; with checkCompatible
    // devices that do not fit the project are left out and counted in
    // *numIncompatible (when given). The count keeps the exported
    // signature's own 64-bit type, which callers of the library link to.
    static boost::shared_ptr<XdcamDeviceList> QueryDevices(bool firstOnly, bool checkCompatible,
                                                           unsigned long long* numIncompatible);

private:
    using Devices = std::vector<std::unique_ptr<XdcamDevice>>;
    std::shared_ptr<Devices> m_devices;
};
