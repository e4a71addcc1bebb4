/*
 * Has ffmpeg copy the video stream through its trace_headers filter into a null output and
 * rebuilds packets, headers and fields from the log on standard error. The log is flat, so a
 * header belongs to the latest packet and a field to the latest header, which makes the order of
 * lines essential.
 */
#include "support/HeaderTrace.h"

#include <cstdlib>
#include <sstream>

#include "support/Process.h"

namespace qeltest {

// A field whose traced value is -1 looks the same as an absent one.
int64_t TraceHeader::Get(const std::string& field) const {
    const auto it = fields.find(field);
    return it == fields.end() ? -1 : it->second;
}

const TraceHeader* TracePacket::Find(const std::string& name) const {
    for (const TraceHeader& h : headers) {
        if (h.name == name) return &h;
    }
    return nullptr;
}

HeaderTrace TraceHeaders(const std::string& path, const std::vector<std::string>& inputOptions) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-nostats", "-hide_banner"};
    // ffmpeg applies options to the next file named, so these must stand before -i.
    argv.insert(argv.end(), inputOptions.begin(), inputOptions.end());
    argv.insert(argv.end(),
                {"-i", path, "-c:v", "copy", "-bsf:v", "trace_headers", "-f", "null", "-"});
    HeaderTrace trace;
    const ProcessResult r = RunProcess(argv);
    if (r.exitCode != 0) {
        trace.error = r.err.empty() ? "ffmpeg failed" : r.err;
        return trace;
    }
    // "[trace_headers @ 0x...] Packet: 6663 bytes, ...", then per header its
    // name alone and its fields as "<bit position> <name> <bits> = <value>".
    std::istringstream lines(r.err);
    const std::string tag = "[trace_headers @ ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(tag, 0) != 0) continue;
        const size_t close = line.find("] ");
        if (close == std::string::npos) continue;
        const std::string text = line.substr(close + 2);
        if (text.rfind("Packet: ", 0) == 0) {
            trace.packets.push_back({size_t(std::strtoull(text.c_str() + 8, nullptr, 10)), {}});
            continue;
        }
        // Headers printed before the first packet line are those of the extradata.
        if (trace.packets.empty()) continue;
        std::vector<TraceHeader>& headers = trace.packets.back().headers;
        const size_t eq = text.rfind(" = ");
        if (eq == std::string::npos) {
            headers.push_back({text, {}});
            continue;
        }
        if (headers.empty()) continue;
        std::istringstream fields(text.substr(0, eq));
        std::string position, name;
        fields >> position >> name;
        // The bits column stays unread, and a field name repeated within one header keeps its last
        // value. stoll throws if no number follows the equals sign.
        headers.back().fields[name] = std::stoll(text.substr(eq + 3));
    }
    return trace;
}

}  // namespace qeltest
