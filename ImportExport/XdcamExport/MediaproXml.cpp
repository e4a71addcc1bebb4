#include "ImportExport/XdcamExport/MediaproXml.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include <unicode/unistr.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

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

// What stops a pass at once, with the reason; the in-memory retry would meet
// it again, so it is final.
struct Refused {
    std::string reason;
};

constexpr const char* kDoctypeRefusal = "has a document type declaration";

bool IsNamed(const XMLCh* name, std::u16string_view expected) {
    return name && std::u16string_view(name) == expected;
}

// One streaming pass over the catalogue: it keeps the number of "Material"
// elements and the first one's attributes, nothing else. A document type
// declaration is refused before its subset is read (its defaults would apply
// to every element, its entities grow without bound), and so are elements
// nested or attributed beyond what any catalogue holds.
class CatalogueReader : public xml::DefaultHandler {
public:
    void startDTD(const XMLCh*, const XMLCh*, const XMLCh*) override {
        throw Refused{kDoctypeRefusal};
    }

    void startElement(const XMLCh*, const XMLCh*, const XMLCh* name,
                      const xml::Attributes& attributes) override {
        if (++m_depth > kMaxMediaproXmlDepth) {
            throw Refused{"elements nested deeper than " + std::to_string(kMaxMediaproXmlDepth)};
        }
        if (attributes.getLength() > kMaxMediaproXmlAttributes) {
            throw Refused{"an element with more than " +
                          std::to_string(kMaxMediaproXmlAttributes) + " attributes"};
        }
        if (!IsNamed(name, u"Material")) return;
        if (m_contents.materialCount++ > 0) return;
        m_contents.videoType = Utf8(attributes.getValue(u"videoType"));
        m_contents.audioType = Utf8(attributes.getValue(u"audioType"));
        m_contents.fps = Utf8(attributes.getValue(u"fps"));
    }

    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override { --m_depth; }

    // Keeps the first error; warnings do not matter here.
    void warning(const xml::SAXParseException&) override {}
    void error(const xml::SAXParseException& e) override { Keep(e); }
    void fatalError(const xml::SAXParseException& e) override { Keep(e); }
    void resetErrors() override { m_firstError.clear(); }

    const std::string& FirstError() const { return m_firstError; }
    const MediaproContents& Contents() const { return m_contents; }

private:
    void Keep(const xml::SAXParseException& e) {
        if (!m_firstError.empty()) return;
        m_firstError = "line " + std::to_string(e.getLineNumber()) + ", column " +
                       std::to_string(e.getColumnNumber()) + ": " + Utf8(e.getMessage());
    }

    size_t m_depth = 0;
    MediaproContents m_contents;
    std::string m_firstError;
};

std::unique_ptr<xml::SAX2XMLReader> NewReader() {
    std::unique_ptr<xml::SAX2XMLReader> reader(xml::XMLReaderFactory::createXMLReader());
    reader->setFeature(xml::XMLUni::fgSAX2CoreNameSpaces, false);
    reader->setFeature(xml::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xml::XMLUni::fgXercesSchema, false);
    reader->setFeature(xml::XMLUni::fgXercesLoadSchema, false);
    reader->setFeature(xml::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xml::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    return reader;
}

// Whether the prolog holds a document type declaration. The reader reports
// only one with an identifier or a subset, so a bare one is found here (in a
// file of an ASCII-compatible encoding; the reader finds the others).
bool PrologDeclaresDoctype(std::string_view bytes) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
    for (;;) {
        const size_t start = bytes.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos) return false;
        bytes.remove_prefix(start);
        std::string_view end;
        if (bytes.substr(0, 2) == "<?") {
            end = "?>";
        } else if (bytes.substr(0, 4) == "<!--") {
            end = "-->";
        } else {
            return bytes.substr(0, 9) == "<!DOCTYPE";
        }
        const size_t close = bytes.find(end, 2);
        if (close == std::string_view::npos) return false;
        bytes.remove_prefix(close + end.size());
    }
}

// The outcome of one pass over some bytes.
struct ParseOutcome {
    std::optional<MediaproContents> contents;
    std::string reason;  // when there are none
    bool refused = false;
};

ParseOutcome ParseMediaproXml(const std::string& bytes, const char* bufferName) {
    ParseOutcome out;
    if (bytes.empty()) {
        out.reason = "empty";
        return out;
    }
    if (PrologDeclaresDoctype(bytes)) {
        out.reason = kDoctypeRefusal;
        out.refused = true;
        return out;
    }
    try {
        CatalogueReader handler;
        auto reader = NewReader();
        reader->setContentHandler(&handler);
        reader->setLexicalHandler(&handler);
        reader->setErrorHandler(&handler);
        xml::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                      bufferName);
        reader->parse(source);
        if (!handler.FirstError().empty()) {
            out.reason = handler.FirstError();
            return out;
        }
        out.contents = handler.Contents();
        return out;
    } catch (const Refused& refusal) {
        out.reason = refusal.reason;
        out.refused = true;
    } catch (const xml::XMLException& e) {
        out.reason = Utf8(e.getMessage());
    } catch (const xml::SAXException& e) {
        out.reason = Utf8(e.getMessage());
    } catch (const xml::OutOfMemoryException&) {
        out.reason = "out of memory";
    } catch (const std::bad_alloc&) {
        out.reason = "out of memory";
    }
    return out;
}

// The XML library, initialised once for the process at the first read and
// terminated when the module is unloaded; the library counts its users, so
// another user in the process keeps it alive. Initialising around every read
// would race two threads reading catalogues.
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

const XmlLibrary& TheXmlLibrary() {
    static const XmlLibrary library;
    return library;
}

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
    const XmlLibrary& library = TheXmlLibrary();
    if (!library.Ready()) {
        reason = library.Failure();
        return std::nullopt;
    }
    auto bytes = ReadWholeFile(posixPath, reason);
    if (!bytes) return std::nullopt;
    ParseOutcome outcome = ParseMediaproXml(*bytes, posixPath.c_str());
    if (!outcome.contents && !outcome.refused) {
        // The reason kept is the file's own: the retry only forgives bytes
        // after the last tag.
        outcome.contents =
            ParseMediaproXml(ReadFileToMemory(std::move(*bytes)), kInMemoryName).contents;
    }
    if (!outcome.contents) reason = outcome.reason;
    return outcome.contents;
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
