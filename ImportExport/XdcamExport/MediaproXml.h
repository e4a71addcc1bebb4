#pragma once

// MEDIAPRO.XML, the catalogue at the root of an XDCAM volume: its "Material"
// elements are the clips on the volume, and the first one tells the format
// the volume records in.
//
// The file comes from a disc or a folder someone else wrote, so it is read as
// untrusted input: at most kMaxMediaproXmlBytes of a regular file, read in one
// streaming pass that keeps only what this system needs. A file with a
// document type declaration, with elements nested deeper than
// kMaxMediaproXmlDepth or with an element of more than
// kMaxMediaproXmlAttributes attributes is refused. A file that cannot be read
// or parsed shows the dialog "Error reading MEDIAPRO.XML" and prints the
// reason on the console; nothing here raises.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ImportExport/XdcamExport/NvMxfVideoFormat.h"

class AFileLocator;

inline constexpr const char16_t* kMediaproXmlName = u"MEDIAPRO.XML";
inline constexpr const char* kErrorReadingMediaproXml = "Error reading MEDIAPRO.XML";
// A disc's catalogue holds a few hundred clips, well under a megabyte.
inline constexpr int64_t kMaxMediaproXmlBytes = 8 * 1024 * 1024;
// A deck's catalogue nests about five deep and gives a material about a dozen
// attributes.
inline constexpr size_t kMaxMediaproXmlDepth = 64;
inline constexpr size_t kMaxMediaproXmlAttributes = 256;

// What ReadMaterialInfo tells of the first material; all zero and empty
// before reading.
struct XdcamMaterialInfo {
    NvGenericXDCAM_MXF::VideoFormat xdcamFormat = NvGenericXDCAM_MXF::ksVideoFormat_IMX50;
    uint32_t vcid = 0;
    uint32_t audioBitDepth = 0;
    int32_t projectType = 0;  // a projType_t value, or -1 for an unknown rate
    std::string videoType;    // UTF-8
};

// What a parsed MEDIAPRO.XML holds for this system.
struct MediaproContents {
    size_t materialCount = 0;
    // Attributes of the first "Material" element, UTF-8; empty when absent.
    std::string videoType;
    std::string audioType;
    std::string fps;
};

// Sets `file` to MEDIAPRO.XML in the folder `directory` (a host path ending
// with a separator) and writes its host path, terminated, to `path` (room for
// `capacity` units). True when it is a regular file that opens for reading;
// false also for a path that the locator or the buffer refuses.
bool HasMediaproXml(AFileLocator& file, std::u16string_view directory, char16_t* path,
                    size_t capacity);

// Parses root + "/MEDIAPRO.XML" (root: a host path ending with "\"). None,
// after the dialog, when no document can be had.
std::optional<MediaproContents> LoadMediaproXml(std::u16string_view rootPath);

// The first material of the root's MEDIAPRO.XML; false when the file cannot
// be parsed (after the dialog) or holds no "Material" element.
bool ReadMaterialInfo(std::u16string_view rootPath, XdcamMaterialInfo& info);

// The project type of the "fps" attribute, given the material's videoType.
int32_t FpsToProjectType(const XdcamMaterialInfo& info, std::string_view fps);
bool IsXdcamSDVideoType(std::string_view videoType);
bool IsXdcamHDVideoType(std::string_view videoType);
