// The QEL caption file of the caption plug-in stand-ins (qelsim/Anc.h).

#include <charconv>
#include <cstdio>
#include <limits>

#include "qelsim/Anc.h"

namespace qelsim {
namespace {

// Caps a document at 16777216 frames; ParseFrame tests it before adding another, so a huge input
// cannot grow the list without end.
constexpr size_t kMaxFrames = 1u << 24;

const char kHex[] = "0123456789ABCDEF";

// Writes the high half of each byte first, the order ParsePacket reads: 0x1F becomes "1F".
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One line split at single spaces.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    // The comparison includes the end position, so a trailing space yields a last empty field and
    // an empty line yields one empty field. Callers may therefore read fields[0] unchecked; "a  b"
    // gives three fields and fails a count test.
    while (pos <= line.size()) {
        const size_t space = line.find(' ', pos);
        const size_t end = space == std::string_view::npos ? line.size() : space;
        out.push_back(line.substr(pos, end - pos));
        if (space == std::string_view::npos) break;
        pos = space + 1;
    }
    return out;
}

// Succeeds only if the whole field is a number that fits T: for a uint8_t, "255" passes while
// "256", "-1" and "12x" fail. Field types thus double as range checks.
template <class T>
bool Number(std::string_view text, T& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Reads the text once, front to back. The text and the fields are views, so the caller's buffer
// must outlive the parse; m_line counts the lines taken, for error messages.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<CaptionFile> Parse(std::string* error) {
        CaptionFile file;
        const bool ok = ParseInto(file);
        // A success clears the caller's string. A failure names the last line read, so for
        // truncated text that is the final line present.
        if (error != nullptr) *error = ok ? std::string() : Where() + m_error;
        if (!ok) return std::nullopt;
        return file;
    }

private:
    bool Fail(std::string why) {
        m_error = std::move(why);
        return false;
    }
    std::string Where() const { return "line " + std::to_string(m_line) + ": "; }

    bool NextLine(std::vector<std::string_view>& fields) {
        if (m_pos >= m_text.size()) return false;
        size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos) end = m_text.size();
        std::string_view line = m_text.substr(m_pos, end - m_pos);
        // Without a final newline this ends one past the text, which is why the end test above
        // uses >= and not equality.
        m_pos = end + 1;
        ++m_line;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fields = Fields(line);
        return true;
    }

    bool Expect(const char* keyword, size_t count, std::vector<std::string_view>& fields) {
        if (!NextLine(fields)) return Fail(std::string("truncated: no ") + keyword + " record");
        if (fields[0] != keyword || fields.size() != count)
            return Fail(std::string("expected a ") + keyword + " record");
        return true;
    }

    // The five header records are required in this order. Frame records follow until the end
    // record, the only way out with success.
    bool ParseInto(CaptionFile& file) {
        std::vector<std::string_view> f;
        if (!Expect("QCC", 2, f)) return false;
        if (f[1] != "1") return Fail("unknown version");
        if (!Expect("rate", 2, f)) return false;
        if (!Number(f[1], file.rateCode) || file.rateCode < 0 || file.rateCode > 8)
            return Fail("bad rate code");
        if (!Expect("start", 2, f)) return false;
        if (f[1] != "-") {
            // A start of "-" leaves file.start empty, matching what WriteCaptionFileText writes
            // for an empty start.
            if (f[1].size() > 15) return Fail("bad start timecode");
            file.start = std::string(f[1]);
        }
        if (!Expect("dropframe", 2, f)) return false;
        if (f[1] != "0" && f[1] != "1") return Fail("bad drop-frame flag");
        file.dropFrame = f[1] == "1";
        if (!Expect("raster", 3, f)) return false;
        if (!Number(f[1], file.width) || !Number(f[2], file.height)) return Fail("bad raster");
        while (true) {
            if (!NextLine(f)) return Fail("truncated: no end record");
            if (f[0] == "end") {
                size_t frames = 0;
                if (f.size() != 2 || !Number(f[1], frames)) return Fail("bad end record");
                // Catches whole frames lost from the middle; a text cut off at its tail is caught
                // earlier by the missing end record.
                if (frames != file.frames.size()) return Fail("truncated: frame count differs");
                // One newline after the end record is accepted, since NextLine has already moved
                // past it; a further blank line is refused.
                if (m_pos < m_text.size()) return Fail("data after the end record");
                return true;
            }
            if (!ParseFrame(f, file)) return false;
        }
    }

    bool ParseFrame(const std::vector<std::string_view>& f, CaptionFile& file) {
        uint16_t count = 0;
        if (f[0] != "frame" || f.size() != 3 || f[1].empty() || f[1].size() > 15 ||
            !Number(f[2], count))
            return Fail("expected a frame record");
        if (file.frames.size() >= kMaxFrames) return Fail("too many frames");
        CaptionFileFrame frame;
        frame.timecode = std::string(f[1]);
        std::vector<std::string_view> p;
        // Reads exactly the announced number of packet lines. A count too low leaves a packet
        // record where a frame is expected, and one too high meets a frame or end record here, so
        // both fail.
        for (uint16_t i = 0; i < count; ++i) {
            if (!NextLine(p)) return Fail("truncated: packet missing");
            CaptionFilePacket packet;
            if (!ParsePacket(p, packet)) return false;
            frame.packets.push_back(std::move(packet));
        }
        file.frames.push_back(std::move(frame));
        return true;
    }

    bool ParsePacket(const std::vector<std::string_view>& p, CaptionFilePacket& packet) {
        if (p[0] != "packet" || p.size() != 8) return Fail("expected a packet record");
        ADPPacketHeader& h = packet.header;
        // Each number is parsed into a local of limited width, so an oversized value is refused
        // instead of being cut down when assigned to the header.
        uint16_t line = 0, samples = 0;
        uint8_t wrapping = 0, coding = 0;
        uint32_t count = 0, size = 0;
        if (!Number(p[1], line) || !Number(p[2], wrapping) || !Number(p[3], coding) ||
            !Number(p[4], samples) || !Number(p[5], count) || !Number(p[6], size))
            return Fail("bad packet header");
        h.lineNumber = line;
        h.wrappingType = wrapping;
        h.payloadSampleCoding = coding;
        h.payloadSampleCount = samples;
        h.payloadArrayElementCount = count;
        h.payloadArrayElementSize = size;
        const std::string_view hex = p[7] == "-" ? std::string_view() : p[7];
        // The product is taken in 64 bits because 65535 samples of a 32-bit size overflow 32.
        // CaptionProcessor::ProcessPacket applies the same cap, so its packets read back. Ten
        // samples of 2 bytes need 20 bytes, or 40 hex digits.
        const uint64_t expected =
            std::min<uint64_t>(uint64_t(samples) * size, ADPPacketPayload::kSize);
        if (hex.size() != expected * 2) return Fail("payload length differs from its header");
        for (size_t i = 0; i < hex.size(); i += 2) {
            // The length was just found to be twice a whole number, so hex[i + 1] exists.
            const int hi = HexValue(hex[i]);
            const int lo = HexValue(hex[i + 1]);
            if (hi < 0 || lo < 0) return Fail("bad payload byte");
            packet.bytes.push_back(uint8_t(hi * 16 + lo));
        }
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line = 0;
    std::string m_error;
};

}  // namespace

// The code indexes the table, so 3 gives 25 and 7 gives 60; a code outside 0 to 8 falls back to
// 30.
uint32_t CaptionRateFps(int32_t rateCode) {
    static constexpr uint32_t kFps[] = {30, 24, 24, 25, 30, 30, 50, 60, 60};
    return rateCode >= 0 && rateCode <= 8 ? kFps[rateCode] : 30;
}

// Emits the records in the order ParseInto demands and checks nothing, so frame timecodes must be
// non-empty, free of spaces and at most 15 characters to be read back.
std::string WriteCaptionFileText(const CaptionFile& file) {
    std::string out = "QCC 1\n";
    out += "rate " + std::to_string(file.rateCode) + "\n";
    out += "start " + (file.start.empty() ? std::string("-") : file.start) + "\n";
    out += std::string("dropframe ") + (file.dropFrame ? "1" : "0") + "\n";
    out += "raster " + std::to_string(file.width) + " " + std::to_string(file.height) + "\n";
    for (const CaptionFileFrame& frame : file.frames) {
        out += "frame " + frame.timecode + " " + std::to_string(frame.packets.size()) + "\n";
        for (const CaptionFilePacket& packet : frame.packets) {
            const ADPPacketHeader& h = packet.header;
            char head[96];
            // The buffer is ample: the keyword and space take 7 characters and six numbers of up
            // to 10 digits with a space each take 66, which makes 74 with the terminator.
            std::snprintf(head, sizeof head, "packet %u %u %u %u %u %u ", unsigned(h.lineNumber),
                          unsigned(h.wrappingType), unsigned(h.payloadSampleCoding),
                          unsigned(h.payloadSampleCount), unsigned(h.payloadArrayElementCount),
                          unsigned(h.payloadArrayElementSize));
            out += head;
            out += packet.bytes.empty() ? std::string("-") : Hex(packet.bytes);
            out += "\n";
        }
    }
    out += "end " + std::to_string(file.frames.size()) + "\n";
    return out;
}

std::optional<CaptionFile> ParseCaptionFileText(std::string_view text, std::string* error) {
    return Parser(text).Parse(error);
}

}  // namespace qelsim
