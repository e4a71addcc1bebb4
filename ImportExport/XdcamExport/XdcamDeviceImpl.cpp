/*
 * Answers for one volume from its MEDIAPRO.XML where that names the recorded format, and otherwise
 * from the export settings for the current project. The project type is read at each call, so
 * answers can change with the project. A new clip's writer is made by counting the materials,
 * searching for a free file name from there and opening a writer on it.
 */
#include "ImportExport/XdcamExport/XdcamDeviceImpl.h"

#include <cstdio>
#include <memory>

#include "core/FileLocator.h"
#include "core/XError.h"
#include "engine/ProjectType.h"

#include "ImportExport/XdcamExport/MediaproXml.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "ImportExport/common/DefaultExportWriter.h"

namespace {

// At most `units` UTF-16 units, never half of a surrogate pair.
std::u16string_view CutTo(std::u16string_view text, size_t units) {
    if (text.size() <= units) return text;
    // A high surrogate as the last kept unit would lose its partner, so it goes too: cutting to 4
    // units when the fourth is 0xD83D keeps 3.
    if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
    return text.substr(0, units);
}

}  // namespace

XdcamDeviceImpl::XdcamDeviceImpl(std::u16string_view rootPath, std::u16string_view volumeName,
                                 bool forwardSlashes, uint32_t volumeValue)
    : m_rootPath(rootPath),
      m_volumeName(CutTo(volumeName, kMaxHostPathLength)),
      m_forwardSlashes(forwardSlashes),
      m_volumeValue(volumeValue) {
    // The limit does not include the terminator, so a root of exactly kMaxHostPathLength units is
    // accepted.
    if (m_rootPath.size() > kMaxHostPathLength) {
        +XError("CORE_PATH_TOO_LONG")
             .AddParam("int32 length", int32_t(m_rootPath.size()))
             .AddParam("int32 maxLength", int32_t(kMaxHostPathLength));
    }
}

void XdcamDeviceImpl::GetSupportedResolutions(std::vector<uint32_t>& vcids) const {
    XdcamMaterialInfo info;
    // Material that was read but names no VCID counts as unknown and falls through to the
    // project's list.
    if (ReadMaterialInfo(m_rootPath, info) && info.vcid != 0) {
        vcids.assign(1, info.vcid);
        return;
    }
    XdcamExportSetting::GetSupportedResolutions(Qel_gProjType(), vcids, true);
}

void XdcamDeviceImpl::GetSupportedAudioBitDepths(uint32_t vcid,
                                                 std::vector<uint32_t>& bitDepths) const {
    XdcamMaterialInfo info;
    // The recorded depth is returned whatever vcid the caller asks about; vcid matters only in the
    // fallback.
    if (ReadMaterialInfo(m_rootPath, info) && info.vcid != 0 && info.audioBitDepth != 0) {
        bitDepths.assign(1, info.audioBitDepth);
        return;
    }
    XdcamExportSetting::GetSupportedAudioBitDepths(vcid, Qel_gProjType(), bitDepths);
}

void XdcamDeviceImpl::GetSupportedAspectRatios(uint32_t vcid,
                                               std::vector<uint32_t>& aspectRatios) const {
    // Needs no disc access: the material is not consulted for aspect ratios.
    XdcamExportSetting::GetSupportedAspectRatios(vcid, Qel_gProjType(), aspectRatios);
}

std::u16string XdcamDeviceImpl::NextClipPath(size_t materialCount) const {
    const std::u16string folder = m_rootPath + u"Clip" + (m_forwardSlashes ? u"/" : u"\\");
    // With 3 materials the search starts at C0004.MXF and goes on to C0005.MXF if that exists.
    // Four digits are a minimum width, so 10000 gives C10000.MXF. The loop has no upper bound and
    // ends with a free name or a raised error.
    for (size_t n = materialCount + 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "C%04zu.MXF", n);
        const std::u16string path =
            folder + std::u16string(name, name + std::char_traits<char>::length(name));
        // A path that does not fit is refused by the locator: cut, it would
        // name another file.
        std::unique_ptr<AFileLocator> file(AFileLocator::New());
        if (!file) +XError("AOBJSMARTPTR_POINTEE_NULL");
        file->SetPathUTF16(path.c_str());
        if (!file->Exists()) return path;
    }
}

boost::shared_ptr<ExportWriter> XdcamDeviceImpl::CreateExportWriter() const {
    const auto contents = LoadMediaproXml(m_rootPath);
    // An unreadable MEDIAPRO.XML gives a null writer instead of an error, since without the
    // material count there is no number to start from.
    if (!contents) return {};
    return ExportWriter::CreateDefaultWriter(NextClipPath(contents->materialCount).c_str(),
                                             kXdcamDeviceWriterBufferSize, false);
}
