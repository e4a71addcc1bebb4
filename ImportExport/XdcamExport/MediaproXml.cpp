#include "ImportExport/XdcamExport/MediaproXml.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include <unicode/unistr.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include "core/Console.h"
#include "core/Dialog.h"
#include "core/FileLocator.h"
#include "core/Translate.h"
#include "core/XError.h"
#include "engine/ProjectType.h"

namespace {

namespace xml = XERCES_CPP_NAMESPACE;

constexpr const char16_t* kMediaproXmlSuffix = u"/MEDIAPRO.XML";
constexpr const char* kInMemoryName = "MEDIAPRO.XML in-mem";

std::string Utf8(const char16_t* text) {
    std::string out;
    if (text) icu::UnicodeString(text).toUTF8String(out);
    return out;
}

std::string Utf8(std::u16string_view text) {
    std::string out;
    icu::UnicodeString(text.data(), int32_t(text.size())).toUTF8String(out);
    return out;
}

// --- Reading the file --------------------------------------------------------

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Only a regular file is opened: a device or a pipe of that name could block
// the open or never end.
bool IsRegularFile(const std::string& posixPath) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(posixPath, ignored);
}

// The whole file, or none with the reason.
std::optional<std::string> ReadWholeFile(const std::string& posixPath, std::string& reason) {
    std::error_code ignored;
    if (!std::filesystem::exists(posixPath, ignored)) {
        reason = "no such file";
        return std::nullopt;
    }
    if (!IsRegularFile(posixPath)) {
        reason = "not a regular file";
        return std::nullopt;
    }
    UniqueFile file(std::fopen(posixPath.c_str(), "rb"));
    if (!file) {
        reason = "cannot be opened";
        return std::nullopt;
    }
    // One byte beyond the limit tells a file that is too large, also one that
    // grows while it is read.
    std::string bytes;
    std::array<char, 65536> chunk;
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
        bytes.append(chunk.data(), got);
        if (int64_t(bytes.size()) > kMaxMediaproXmlBytes) {
            reason = "larger than " + std::to_string(kMaxMediaproXmlBytes) + " bytes";
            return std::nullopt;
        }
    }
    if (std::ferror(file.get())) {
        reason = "read failed";
        return std::nullopt;
    }
    return bytes;
}

// The in-memory copy: bytes after the last line feed or ">" are dropped, so
// a file with trailing junk (padding of the disc's file system) still parses.
std::string ReadFileToMemory(std::string bytes) {
    while (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '>') bytes.pop_back();
    return bytes;
}

// --- Parsing -----------------------------------------------------------------

// Keeps the first error or fatal error; warnings do not matter here.
class ParseErrors : public xml::ErrorHandler {
public:
    void warning(const xml::SAXParseException&) override {}
    void error(const xml::SAXParseException& e) override { Keep(e); }
    void fatalError(const xml::SAXParseException& e) override { Keep(e); }
    void resetErrors() override { m_first.clear(); }

    bool Any() const { return !m_first.empty(); }
    const std::string& First() const { return m_first; }

private:
    void Keep(const xml::SAXParseException& e) {
        if (!m_first.empty()) return;
        m_first = "line " + std::to_string(e.getLineNumber()) + ", column " +
                  std::to_string(e.getColumnNumber()) + ": " + Utf8(e.getMessage());
    }

    std::string m_first;
};

// Nothing outside the buffer is ever opened: every external entity and DTD
// the parser asks for reads as empty.
class NoExternalEntities : public xml::XMLEntityResolver {
public:
    xml::InputSource* resolveEntity(xml::XMLResourceIdentifier*) override {
        static const XMLByte kNothing = 0;
        return new xml::MemBufInputSource(&kNothing, 0, "external entity (not loaded)");
    }
};

// Entity declarations are how a small file grows without bound inside the
// parser; a catalogue has none, so a file that declares one is refused.
struct EntityDeclared {};

class MediaproParser : public xml::XercesDOMParser {
public:
    MediaproParser() {
        setValidationScheme(Val_Never);
        setDoNamespaces(false);
        setDoSchema(false);
        setLoadSchema(false);
        setLoadExternalDTD(false);
        setDisableDefaultEntityResolution(true);
        setCreateEntityReferenceNodes(false);
        setXMLEntityResolver(&m_resolver);
        setErrorHandler(&m_errors);
    }

    void entityDecl(const xml::DTDEntityDecl&, const bool, const bool) override {
        throw EntityDeclared{};
    }

    const ParseErrors& Errors() const { return m_errors; }

private:
    NoExternalEntities m_resolver;
    ParseErrors m_errors;
};

MediaproContents ContentsOf(const xml::DOMDocument& document) {
    MediaproContents contents;
    const xml::DOMNodeList* materials = document.getElementsByTagName(u"Material");
    contents.materialCount = materials ? materials->getLength() : 0;
    if (contents.materialCount == 0) return contents;
    const auto* first = static_cast<const xml::DOMElement*>(materials->item(0));
    contents.videoType = Utf8(first->getAttribute(u"videoType"));
    contents.audioType = Utf8(first->getAttribute(u"audioType"));
    contents.fps = Utf8(first->getAttribute(u"fps"));
    return contents;
}

// One parse of the bytes; none, with the reason, on any parser error.
std::optional<MediaproContents> ParseMediaproXml(const std::string& bytes, const char* bufferName,
                                                 std::string& reason) {
    if (bytes.empty()) {
        reason = "empty";
        return std::nullopt;
    }
    try {
        MediaproParser parser;
        xml::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                      bufferName);
        parser.parse(source);
        if (parser.Errors().Any()) {
            reason = parser.Errors().First();
            return std::nullopt;
        }
        const xml::DOMDocument* document = parser.getDocument();
        if (!document) {
            reason = "no document";
            return std::nullopt;
        }
        return ContentsOf(*document);
    } catch (const EntityDeclared&) {
        reason = "declares an entity";
    } catch (const xml::XMLException& e) {
        reason = Utf8(e.getMessage());
    } catch (const xml::SAXException& e) {
        reason = Utf8(e.getMessage());
    } catch (const xml::DOMException& e) {
        reason = Utf8(e.getMessage());
    } catch (const xml::OutOfMemoryException&) {
        reason = "out of memory";
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
    }
    return std::nullopt;
}

// The XML library, initialised for one read (the library counts its users).
class XmlLibrary {
public:
    XmlLibrary() {
        try {
            xml::XMLPlatformUtils::Initialize();
            m_ready = true;
        } catch (const xml::XMLException& e) {
            m_failure = Utf8(e.getMessage());
        }
    }
    ~XmlLibrary() {
        if (m_ready) xml::XMLPlatformUtils::Terminate();
    }
    XmlLibrary(const XmlLibrary&) = delete;
    XmlLibrary& operator=(const XmlLibrary&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Failure() const { return m_failure; }

private:
    bool m_ready = false;
    std::string m_failure;
};

std::optional<MediaproContents> ParseFile(std::u16string_view rootPath, std::string& reason) {
    std::string posixPath;
    try {
        std::unique_ptr<AFileLocator> file(AFileLocator::New());
        if (!file) +XError("AOBJSMARTPTR_POINTEE_NULL");
        file->SetPathUTF16((std::u16string(rootPath) + kMediaproXmlSuffix).c_str());
        posixPath = file->GetPosixPath();
    } catch (const XError& e) {
        reason = e.ExpandText();
        return std::nullopt;
    }
    XmlLibrary library;
    if (!library.Ready()) {
        reason = library.Failure();
        return std::nullopt;
    }
    auto bytes = ReadWholeFile(posixPath, reason);
    if (!bytes) return std::nullopt;
    auto contents = ParseMediaproXml(*bytes, posixPath.c_str(), reason);
    if (!contents) {
        std::string inMemoryReason;
        contents =
            ParseMediaproXml(ReadFileToMemory(std::move(*bytes)), kInMemoryName, inMemoryReason);
    }
    return contents;
}

struct VideoTypeRow {
    std::string_view videoType;
    NvGenericXDCAM_MXF::VideoFormat format;
    uint32_t vcid;
};

constexpr std::array<VideoTypeRow, 5> kSDVideoTypes{{
    {"IMX50", NvGenericXDCAM_MXF::ksVideoFormat_IMX50, 160},
    {"IMX40", NvGenericXDCAM_MXF::ksVideoFormat_IMX40, 161},
    {"IMX30", NvGenericXDCAM_MXF::ksVideoFormat_IMX30, 162},
    {"DV25DATA_411", NvGenericXDCAM_MXF::ksVideoFormat_DV25, 140},
    {"DV25DATA_420", NvGenericXDCAM_MXF::ksVideoFormat_DV25, 141},
}};

// Compared whole: "MPEG2HD25CBR_1440_1080_MP@H" is how the deck names it.
constexpr std::array<std::string_view, 4> kHDVideoTypes{
    "MPEG2HD17.5_1440_1080_MP@HL",
    "MPEG2HD25CBR_1440_1080_MP@H",
    "MPEG2HD35_1440_1080_MP@HL",
    "MPEG2HD50CBR_1920_1080_422P@HL",
};

struct FpsRow {
    std::string_view fps;
    int32_t sd;  // the project type for an SD videoType
    int32_t hd;  // for an HD videoType
    int32_t other;
};

constexpr std::array<FpsRow, 9> kFpsTypes{{
    {"50i", kProjType_PAL, kProjType_1080i_50, -1},
    {"59.94i", kProjType_NTSC, kProjType_1080i_59_94, -1},
    {"23.98", kProjType_1080p_23_976, kProjType_1080p_23_976, kProjType_1080p_23_976},
    {"23.98p", kProjType_1080p_23_976, kProjType_1080p_23_976, kProjType_1080p_23_976},
    {"25p", kProjType_1080p_25, kProjType_1080p_25, kProjType_1080p_25},
    {"29.97", kProjType_1080p_29_97, kProjType_1080p_29_97, kProjType_1080p_29_97},
    {"29.97p", kProjType_1080p_29_97, kProjType_1080p_29_97, kProjType_1080p_29_97},
    {"50p", kProjType_720p_50, kProjType_720p_50, kProjType_720p_50},
    {"59.94p", kProjType_720p_59_94, kProjType_720p_59_94, kProjType_720p_59_94},
}};

}  // namespace

bool HasMediaproXml(AFileLocator& file, std::u16string_view directory, char16_t* path,
                    size_t capacity) {
    try {
        file.SetPathUTF16((std::u16string(directory) + kMediaproXmlName).c_str());
        file.GetFullPathUTF16(path, capacity);
        if (!IsRegularFile(file.GetPosixPath())) return false;
        return UniqueFile(std::fopen(file.GetPosixPath().c_str(), "rb")) != nullptr;
    } catch (const XError&) {
        return false;
    }
}

std::optional<MediaproContents> LoadMediaproXml(std::u16string_view rootPath) {
    std::string reason;
    auto contents = ParseFile(rootPath, reason);
    if (contents) return contents;
    dprintf1("%s",
             (std::string(kErrorReadingMediaproXml) + " (" + Utf8(rootPath) + "): " + reason + "\n")
                 .c_str());
    UIdialog(stx_func(kErrorReadingMediaproXml), stx_func("OK"), 1, 0, nullptr, true, __FILE__);
    return std::nullopt;
}

bool ReadMaterialInfo(std::u16string_view rootPath, XdcamMaterialInfo& info) {
    auto contents = LoadMediaproXml(rootPath);
    if (!contents || contents->materialCount == 0) return false;

    info.xdcamFormat = NvGenericXDCAM_MXF::ksVideoFormat_LongGOP;
    info.vcid = 0;
    for (const auto& row : kSDVideoTypes) {
        if (row.videoType == contents->videoType) {
            info.xdcamFormat = row.format;
            info.vcid = row.vcid;
        }
    }
    info.audioBitDepth = contents->audioType == "LPCM24" ? 24 : 16;
    info.videoType = contents->videoType;
    info.projectType = FpsToProjectType(info, contents->fps);
    return true;
}

int32_t FpsToProjectType(const XdcamMaterialInfo& info, std::string_view fps) {
    for (const auto& row : kFpsTypes) {
        if (row.fps != fps) continue;
        if (IsXdcamSDVideoType(info.videoType)) return row.sd;
        if (IsXdcamHDVideoType(info.videoType)) return row.hd;
        return row.other;
    }
    return -1;
}

bool IsXdcamSDVideoType(std::string_view videoType) {
    for (const auto& row : kSDVideoTypes) {
        if (row.videoType == videoType) return true;
    }
    return false;
}

bool IsXdcamHDVideoType(std::string_view videoType) {
    for (const auto& hd : kHDVideoTypes) {
        if (hd == videoType) return true;
    }
    return false;
}
