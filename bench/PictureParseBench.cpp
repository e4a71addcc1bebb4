// Parsing of MPEG-2 access units (sequence, GOP and picture headers with
// their extensions, VideoAUInfo::Parse) over a real HDV 1080i stream: the
// stream cut into pictures at its start codes and each parsed, beside FFmpeg's
// MPEG-2 video parser (av_parser_parse2) cutting and reading the same stream;
// and the parse alone of pictures already cut. ratio_to_FfmpegParser > 1:
// faster than the peer.
//
//   build/release/bench/bench_PictureParseBench

#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "qelsim/MediaEncode.h"

#include "PeerRatio.h"
#include "tslib/Mpeg2Video.h"
#include "tslib/StartCode.h"

namespace {

// The coded stream and where each picture lies in it. The units keep the encoder's output order
// and adjoin: each starts where the one before ends, and together they cover all of bytes.
struct Stream {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, size_t>> units;  // offset and length of each picture
};

// Encoded once, on the first call. Each benchmark calls it ahead of its timed loop, so the
// encoding is not measured.
const Stream& HdvStream() {
    static const Stream stream = [] {
        Stream s;
        qelsim::VideoEncoder encoder(qelsim::HdvSettings(1080, 25, 1));
        auto add = [&](const std::vector<qelsim::CodedPicture>& pictures) {
            for (const auto& p : pictures) {
                // The offset must be taken before the bytes are appended: pictures of 100 and 40
                // bytes become {0, 100} and {100, 40}.
                s.units.push_back({s.bytes.size(), p.bytes.size()});
                s.bytes.insert(s.bytes.end(), p.bytes.begin(), p.bytes.end());
            }
        };
        for (int64_t f = 0; f < 24; ++f) add(encoder.EncodeGenerated(1, f));
        add(encoder.Flush());
        return s;
    }();
    return stream;
}

void BM_Parse_FfmpegParser(benchmark::State& state) {
    const Stream& s = HdvStream();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    int64_t pictures = 0;
    for (auto _ : state) {
        // Made anew for each pass, so that no half-read picture carries over; the set-up is part
        // of the measured time.
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        const uint8_t* data = s.bytes.data();
        int left = int(s.bytes.size());
        pictures = 0;
        for (;;) {
            uint8_t* out = nullptr;
            int outSize = 0;
            const int used = av_parser_parse2(parser, context, &out, &outSize, data, left,
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            // The parser may stop behind a finished picture, so only the bytes it consumed are
            // skipped and the next call resumes there.
            data += used;
            left -= used;
            if (outSize > 0) {
                ++pictures;
                benchmark::DoNotOptimize(parser->pict_type);
            }
            if (left == 0 && outSize == 0) break;
        }
        av_parser_close(parser);
        avcodec_free_context(&context);
    }
    state.counters["pictures"] = double(pictures);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.units.size()));
}

// Takes the cuts from units, so only the parsing is timed. Its name up to the last '_' is BM,
// which no peer shares, so the reporter prints it without a ratio.
void BM_VideoAUInfoParse(benchmark::State& state) {
    const Stream& s = HdvStream();
    int64_t intra = 0;
    for (auto _ : state) {
        intra = 0;
        for (const auto& [offset, length] : s.units) {
            NS_ParseTS3::VideoAUInfo info;
            const uint64_t pts = offset;
            if (info.Parse(s.bytes.data() + offset, uint32_t(length), &pts, nullptr, nullptr) ==
                    0 &&
                info.GetPictureType() == 'I') {
                ++intra;
            }
        }
        benchmark::DoNotOptimize(intra);
    }
    state.counters["pictures"] = double(s.units.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.units.size()));
}

// Cuts the stream where FindAccessUnitStartCode finds a sequence, GOP or
// picture start code behind a picture, and parses each unit.
void BM_Parse_CutAndParse(benchmark::State& state) {
    const Stream& s = HdvStream();
    const uint8_t* const begin = s.bytes.data();
    const uint8_t* const end = begin + s.bytes.size();
    int64_t pictures = 0;
    for (auto _ : state) {
        pictures = 0;
        auto parse = [&](const uint8_t* from, const uint8_t* to) {
            NS_ParseTS3::VideoAUInfo info;
            if (info.Parse(from, uint32_t(to - from), nullptr, nullptr, nullptr) == 0) ++pictures;
        };
        // unit marks the start of the access unit being gathered, p the start code being looked
        // at. Without any start code both are null and the pass counts no picture.
        const uint8_t* unit = NS_ParseTS3::FindAccessUnitStartCode(begin, uint32_t(end - begin));
        bool pictureSeen = false;
        for (const uint8_t* p = unit; p;) {
            if (p[3] == 0x00) pictureSeen = true;
            // Searching from p itself would find the same code again, so the search goes on behind
            // its four bytes.
            const uint8_t* next =
                NS_ParseTS3::FindAccessUnitStartCode(p + 4, uint32_t(end - p - 4));
            if (!next) {
                parse(unit, end);
                break;
            }
            // A cut needs a picture in the unit, so headers stay with the picture that follows
            // them: of the codes B3, B8, 00, 00 the first three make one unit, and the cut falls
            // at the second 00.
            if (pictureSeen) {
                parse(unit, next);
                unit = next;
                pictureSeen = false;
            }
            p = next;
        }
        benchmark::DoNotOptimize(pictures);
    }
    state.counters["pictures"] = double(pictures);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.units.size()));
}

}  // namespace

// Benchmarks run in the order of registration, and the reporter needs the peer's time before it
// can work out a ratio, so this line must stay ahead of BM_Parse_CutAndParse.
BENCHMARK(BM_Parse_FfmpegParser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_CutAndParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VideoAUInfoParse)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return qelbench::RunWithPeerRatios(argc, argv, "FfmpegParser"); }
