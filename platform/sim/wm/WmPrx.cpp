// The PRX documents the stand-in's profile manager reads: a profile of stream
// configurations with their media types (qelsim/Wm.h). No document type
// declaration is read, so no entity and no external resource is ever
// resolved.

#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "wm/WmSim.h"

namespace xml = xercesc;

namespace qelsim::wmsim {
namespace {

struct Refused {};

std::optional<GUID> ParseGuid(std::string text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
    try {
        return GuidFromString(text);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

class PrxReader : public xml::DefaultHandler {
public:
    // Without namespaces an element's name is its qualified name.
    void startElement(const XMLCh*, const XMLCh*, const XMLCh* qname,
                      const xml::Attributes& attributes) override {
        const std::string name = Utf8(qname);
        auto text = [&](const char* key) -> std::string {
            const std::u16string k = Utf16(key);
            const XMLCh* v = attributes.getValue(k.c_str());
            return v ? Utf8(v) : std::string();
        };
        auto number = [&](const char* key, bool required = true) -> int64_t {
            const std::string v = text(key);
            if (v.empty()) {
                if (required) throw Refused{};
                return 0;
            }
            size_t used = 0;
            const long long n = std::stoll(v, &used, 10);
            if (used != v.size()) throw Refused{};
            return n;
        };
        ++m_depth;
        if (m_depth == 1) {
            if (name != "profile") throw Refused{};
            return;
        }
        if (name == "streamconfig" && m_depth == 2) {
            const std::optional<GUID> major = ParseGuid(text("majortype"));
            if (!major || !(*major == WMMEDIATYPE_Audio || *major == WMMEDIATYPE_Video))
                throw Refused{};
            StreamData d = DefaultStream(*major);
            d.number = uint16_t(number("streamnumber"));
            d.name = d.connection = Utf16(text("streamname"));
            d.bitrate = uint32_t(number("bitrate"));
            d.bufferWindow = uint32_t(number("bufferwindow", false));
            m_streams.push_back(std::move(d));
            return;
        }
        if (m_streams.empty()) throw Refused{};
        StreamData& d = m_streams.back();
        if (name == "wmmediatype" && m_depth == 3) {
            const std::optional<GUID> subtype = ParseGuid(text("subtype"));
            if (!subtype) throw Refused{};
            d.type.subtype = *subtype;
            d.type.temporalCompression = number("btemporalcompression", false) != 0;
            d.type.fixedSizeSamples = !d.type.temporalCompression;
        } else if (name == "waveformatex" && m_depth == 4 && d.major == WMMEDIATYPE_Audio) {
            WAVEFORMATEX w{};
            w.wFormatTag = WORD(number("wFormatTag", false));
            w.nChannels = WORD(number("nChannels"));
            w.nSamplesPerSec = DWORD(number("nSamplesPerSec"));
            w.wBitsPerSample = WORD(number("wBitsPerSample"));
            if (w.nChannels == 0 || w.nChannels > 8 || w.nSamplesPerSec == 0) throw Refused{};
            w.nBlockAlign = WORD(w.nChannels * ((w.wBitsPerSample + 7) / 8));
            w.nAvgBytesPerSec = w.nBlockAlign * w.nSamplesPerSec;
            d.type.format.resize(sizeof w);
            std::memcpy(d.type.format.data(), &w, sizeof w);
        } else if (name == "videoinfoheader" && m_depth == 4 && d.major == WMMEDIATYPE_Video) {
            m_avgTime = number("avgtimeperframe", false);
        } else if (name == "bitmapinfoheader" && m_depth == 5 && d.major == WMMEDIATYPE_Video) {
            const int64_t width = number("biwidth");
            const int64_t height = number("biheight");
            if (width <= 0 || height <= 0 || width > 8192 || height > 8192) throw Refused{};
            VIDEOINFOHEADER v{};
            std::memcpy(&v, d.type.format.data(), sizeof v);
            v.rcSource = {0, 0, LONG(width), LONG(height)};
            v.rcTarget = v.rcSource;
            v.bmiHeader.biWidth = LONG(width);
            v.bmiHeader.biHeight = LONG(height);
            if (m_avgTime > 0) v.AvgTimePerFrame = m_avgTime;
            std::memcpy(d.type.format.data(), &v, sizeof v);
        }
    }
    void endElement(const XMLCh*, const XMLCh*, const XMLCh*) override { --m_depth; }
    void startDTD(const XMLCh*, const XMLCh*, const XMLCh*) override { throw Refused{}; }
    void startEntity(const XMLCh*) override { throw Refused{}; }
    void error(const xml::SAXParseException&) override { throw Refused{}; }
    void fatalError(const xml::SAXParseException&) override { throw Refused{}; }

    std::vector<StreamData> Take() { return std::move(m_streams); }

private:
    int m_depth = 0;
    int64_t m_avgTime = 0;
    std::vector<StreamData> m_streams;
};

void InitialiseXml() {
    static std::once_flag once;
    // Counted by the library; never terminated, as other users may share it.
    std::call_once(once, [] { xml::XMLPlatformUtils::Initialize(); });
}

}  // namespace

std::optional<std::vector<StreamData>> ParsePrx(std::u16string_view text) {
    if (!text.empty() && text.front() == u'\uFEFF') text.remove_prefix(1);
    if (text.empty() || text.size() > kMaxPrxCharacters) return std::nullopt;
    // A declaration of any kind is refused before the reader sees it.
    if (text.find(u"<!DOCTYPE") != std::u16string_view::npos ||
        text.find(u"<!ENTITY") != std::u16string_view::npos)
        return std::nullopt;
    try {
        InitialiseXml();
        std::unique_ptr<xml::SAX2XMLReader> reader(xml::XMLReaderFactory::createXMLReader());
        reader->setFeature(xml::XMLUni::fgSAX2CoreNameSpaces, false);
        reader->setFeature(xml::XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(xml::XMLUni::fgXercesLoadExternalDTD, false);
        reader->setFeature(xml::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        PrxReader handler;
        reader->setContentHandler(&handler);
        reader->setLexicalHandler(&handler);
        reader->setErrorHandler(&handler);
        xml::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()),
                                      text.size() * sizeof(char16_t), "prx");
        source.setEncoding(u"UTF-16LE");
        reader->parse(source);
        std::vector<StreamData> streams = handler.Take();
        if (streams.empty()) return std::nullopt;
        return streams;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace qelsim::wmsim
