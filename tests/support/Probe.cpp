/*
 * Runs ffprobe and mediainfo as child processes and turns their text output into structures that
 * tests can query. ProbeMedia first asks for format and stream fields, then runs ffprobe again for
 * frames and once more for packets when the options ask for them. ParseFlat breaks an ffprobe
 * reply into entries, and Distribute hands frame and packet entries to streams that are already
 * filled in, so the stream pass has to come first. RunMediaInfo stands apart: one run, its lines
 * grouped under section headers.
 */
#include "support/Probe.h"

#include <cstdlib>
#include <sstream>

#include "support/Process.h"

namespace qeltest {
namespace {

// ffprobe's flat output: one `section.kind.N.key=value` per line, strings quoted.
struct FlatEntry {
    std::string section;  // "streams.stream", "frames.frame", "packets.packet", "format"
    int index = -1;       // N, -1 for "format"
    std::string key;      // the rest ("codec_name", "tags.language", ...)
    std::string value;
};

std::vector<FlatEntry> ParseFlat(const std::string& text) {
    std::vector<FlatEntry> entries;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        FlatEntry e;
        std::string name = line.substr(0, eq);
        e.value = line.substr(eq + 1);
        // The length test comes first because front() and back() need a non-empty string, and it
        // keeps a lone quote from counting as both ends.
        if (e.value.size() >= 2 && e.value.front() == '"' && e.value.back() == '"') {
            e.value = e.value.substr(1, e.value.size() - 2);
        }
        if (name.rfind("format.", 0) == 0) {
            e.section = "format";
            e.key = name.substr(7);
        } else {
            // section.kind.N.key
            const size_t a = name.find('.');
            // A missing dot carries npos through to c, so the one test below rejects names with
            // fewer than three dots. Dots after the third stay in the key.
            const size_t b = a == std::string::npos ? a : name.find('.', a + 1);
            const size_t c = b == std::string::npos ? b : name.find('.', b + 1);
            if (c == std::string::npos) continue;
            e.section = name.substr(0, b);
            e.index = std::atoi(name.substr(b + 1, c - b - 1).c_str());
            e.key = name.substr(c + 1);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

// Text that doesn't start with a number, such as an empty field or N/A, gives 0, so a caller that
// must tell absent from zero has to test the text first.
int64_t ToInt(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }
double ToDouble(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// Must run before Distribute, which finds a stream by the index set here.
void Fill(ProbedStream& s) {
    auto f = [&](const char* k) { return s.Field(k); };
    s.index = int(ToInt(f("index")));
    s.codecType = f("codec_type");
    s.codecName = f("codec_name");
    s.codecTag = f("codec_tag_string");
    s.profile = f("profile");
    // An absent level keeps its default of -1, since ToInt would turn it into 0; frameCount and
    // packetCount follow the same rule.
    if (!f("level").empty()) s.level = int(ToInt(f("level")));
    s.width = int(ToInt(f("width")));
    s.height = int(ToInt(f("height")));
    s.pixFmt = f("pix_fmt");
    s.fieldOrder = f("field_order");
    s.sampleAspect = f("sample_aspect_ratio");
    s.displayAspect = f("display_aspect_ratio");
    s.frameRate = f("r_frame_rate");
    s.sampleRate = int(ToInt(f("sample_rate")));
    s.channels = int(ToInt(f("channels")));
    s.bitsPerSample = int(ToInt(f("bits_per_sample")));
    s.bitsPerRawSample = int(ToInt(f("bits_per_raw_sample")));
    s.sampleFmt = f("sample_fmt");
    s.duration = ToDouble(f("duration"));
    s.bitRate = ToInt(f("bit_rate"));
    if (!f("nb_read_frames").empty()) s.frameCount = ToInt(f("nb_read_frames"));
    if (!f("nb_read_packets").empty()) s.packetCount = ToInt(f("nb_read_packets"));
}

std::vector<std::string> ProbeCommand(const std::string& path, const ProbeOptions& o,
                                      const std::string& entries) {
    std::vector<std::string> argv{"ffprobe", "-v", "error", "-of", "flat"};
    if (!o.inputFormat.empty()) argv.insert(argv.end(), {"-f", o.inputFormat});
    argv.insert(argv.end(), {"-show_entries", entries, path});
    return argv;
}

// Runs one ffprobe; false (and the error) when it failed.
bool Run(const std::vector<std::string>& argv, ProbeResult& r, std::vector<FlatEntry>& entries) {
    const ProcessResult p = RunProcess(argv);
    if (p.exitCode != 0) {
        r.ok = false;
        r.error = p.err.empty() ? "ffprobe failed" : p.err;
        return false;
    }
    entries = ParseFlat(p.out);
    return true;
}

// Matches the index ffprobe reported, not the position in the vector. The pointer holds until
// r.streams changes.
ProbedStream* StreamAt(ProbeResult& r, int index) {
    for (auto& s : r.streams) {
        if (s.index == index) return &s;
    }
    return nullptr;
}

// Builds the per-frame or per-packet entries of one section and hands each to
// its stream (by stream_index), in ffprobe's order.
template <typename Item, typename Set>
void Distribute(ProbeResult& r, const std::vector<FlatEntry>& entries, const std::string& section,
                std::vector<Item> ProbedStream::*list, Set set) {
    // An item is spread over several lines, so it is gathered whole before it is handed on; its
    // stream_index may come anywhere among them. The ordered map keeps item 10 after item 9. An
    // item without a stream_index counts for stream 0.
    std::map<int, std::pair<int, Item>> items;  // entry index -> (stream index, item)
    for (const auto& e : entries) {
        if (e.section != section) continue;
        auto& [stream, item] = items[e.index];
        if (e.key == "stream_index") stream = int(ToInt(e.value));
        set(item, e);
    }
    for (auto& [i, entry] : items) {
        // Items of a stream that the first pass didn't list are dropped.
        if (ProbedStream* s = StreamAt(r, entry.first)) (s->*list).push_back(entry.second);
    }
}

}  // namespace

std::string ProbedStream::Field(const std::string& name) const {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

std::string ProbedStream::PictureTypes() const {
    std::string types;
    for (const auto& f : frames) types += f.pictureType;
    return types;
}

int64_t ProbedStream::SampleCount() const {
    int64_t n = 0;
    for (const auto& f : frames) n += f.samples;
    return n;
}

const ProbedStream* ProbeResult::Stream(const std::string& codecType, int n) const {
    for (const auto& s : streams) {
        // n drops only on a type match, because && skips the right side otherwise. With video,
        // audio, audio and n = 1, the first audio stream takes n to 0 and the second is returned.
        if (s.codecType == codecType && n-- == 0) return &s;
    }
    return nullptr;
}

int ProbeResult::Count(const std::string& codecType) const {
    int n = 0;
    for (const auto& s : streams) n += s.codecType == codecType ? 1 : 0;
    return n;
}

ProbeResult ProbeMedia(const std::string& path, const ProbeOptions& o) {
    ProbeResult r;
    std::vector<FlatEntry> entries;
    std::vector<std::string> argv = ProbeCommand(path, o, "format:stream");
    // Goes in right after the program name, giving ffprobe -count_frames -count_packets -v error
    // and so on; the path stays last.
    if (o.countFrames) argv.insert(argv.begin() + 1, {"-count_frames", "-count_packets"});
    if (!Run(argv, r, entries)) return r;
    r.ok = true;

    // Keyed by the N of the flat name, so the fields of one stream meet in one map and the streams
    // come out in numeric order.
    std::map<int, ProbedStream> byOrder;
    for (const auto& e : entries) {
        if (e.section == "format") r.format[e.key] = e.value;
        if (e.section == "streams.stream") byOrder[e.index].fields[e.key] = e.value;
    }
    for (auto& [order, stream] : byOrder) {
        Fill(stream);
        r.streams.push_back(std::move(stream));
    }
    // operator[] adds an empty entry for a field ffprobe left out, which then reads as "" or 0.
    r.formatName = r.format["format_name"];
    r.duration = ToDouble(r.format["duration"]);
    r.size = ToInt(r.format["size"]);
    r.bitRate = ToInt(r.format["bit_rate"]);

    if (o.frames) {
        argv = ProbeCommand(path, o,
                            "frame=stream_index,pict_type,key_frame,interlaced_frame,"
                            "top_field_first,pts,nb_samples");
        // Run replaces the earlier entries and, on failure, sets ok back to false; the streams
        // from the first pass stay in r.
        if (!Run(argv, r, entries)) return r;
        Distribute<ProbedFrame>(r, entries, "frames.frame", &ProbedStream::frames,
                                [](ProbedFrame& f, const FlatEntry& e) {
                                    if (e.key == "pict_type")
                                        f.pictureType = e.value.empty() ? '?' : e.value[0];
                                    if (e.key == "key_frame") f.keyFrame = e.value == "1";
                                    if (e.key == "interlaced_frame") f.interlaced = e.value == "1";
                                    if (e.key == "top_field_first")
                                        f.topFieldFirst = e.value == "1";
                                    if (e.key == "pts") f.pts = ToInt(e.value);
                                    if (e.key == "nb_samples") f.samples = ToInt(e.value);
                                });
        // Streams other than video show one '?' per frame in PictureTypes. The test relies on
        // codecType, set by Fill in the first pass.
        for (auto& stream : r.streams) {
            if (stream.codecType == "video") continue;
            for (auto& f : stream.frames) f.pictureType = '?';
        }
    }
    if (o.packets) {
        argv = ProbeCommand(path, o, "packet=stream_index,size,flags,pts,dts");
        if (!Run(argv, r, entries)) return r;
        Distribute<ProbedPacket>(r, entries, "packets.packet", &ProbedStream::packets,
                                 [](ProbedPacket& p, const FlatEntry& e) {
                                     if (e.key == "size") p.size = ToInt(e.value);
                                     // A key packet is told by the first letter of its flags, as
                                     // in K__.
                                     if (e.key == "flags")
                                         p.keyFrame = !e.value.empty() && e.value[0] == 'K';
                                     if (e.key == "pts") p.pts = ToInt(e.value);
                                     if (e.key == "dts") p.dts = ToInt(e.value);
                                 });
    }
    return r;
}

std::string MediaInfoSection::Get(const std::string& field) const {
    for (const auto& [k, v] : fields) {
        if (k == field) return v;
    }
    return {};
}

const MediaInfoSection* MediaInfoReport::Section(const std::string& name) const {
    for (const auto& s : sections) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

// A missing section and a missing field both give ""; call Section to tell them apart.
std::string MediaInfoReport::Get(const std::string& section, const std::string& field) const {
    const MediaInfoSection* s = Section(section);
    return s ? s->Get(field) : std::string();
}

MediaInfoReport RunMediaInfo(const std::string& path) {
    MediaInfoReport r;
    const ProcessResult p = RunProcess({"mediainfo", "--Full", "--Language=raw", path});
    if (p.exitCode != 0) {
        r.error = p.err.empty() ? "mediainfo failed" : p.err;
        return r;
    }
    std::istringstream in(p.out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // A line with " : " is a field and any other non-blank line opens a section. Only the
        // first separator splits, so a value may contain another.
        const size_t colon = line.find(" : ");
        if (colon == std::string::npos) {
            r.sections.push_back({line, {}});
            continue;
        }
        if (r.sections.empty()) continue;
        std::string key = line.substr(0, colon);
        // Strips the padding before the separator: "Format   : MXF" gives key Format and value
        // MXF. For an all-blank name npos + 1 wraps to 0 and the whole key goes.
        key.erase(key.find_last_not_of(' ') + 1);
        r.sections.back().fields.emplace_back(key, line.substr(colon + 3));
    }
    r.ok = !r.sections.empty();
    if (!r.ok) r.error = "mediainfo reported nothing";
    return r;
}

}  // namespace qeltest
