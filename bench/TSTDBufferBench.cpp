// The video T-STD models as the mux core asks them, packet slot by packet
// slot (AdvanceTo every slot, CannotAccept before each video packet, then the
// payload), over the pictures of a real HDV 1080i stream sent in 184-byte
// payloads at 30 Mbit/s: the leak-method model beside the constant-rate
// model. Items are packet slots; ratio_to_CBR < 1: slower than the
// constant-rate model.
//
//   build/release/bench/bench_TSTDBufferBench

#include <algorithm>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "qelsim/MediaEncode.h"

#include "PeerRatio.h"
#include "tslib/HDVAux.h"
#include "tslib/Mpeg2Video.h"
#include "tslib/TSTDBuffer.h"

namespace {

using namespace NS_ParseTS3;

struct Stream {
    MPEG2SequenceInfo sequence{};
    std::vector<uint32_t> pictures;  // bytes, decode order
    uint64_t period = 0;
};

// Encoded once, on the first call, and then shared by both benchmarks. Pace asks for it before its
// timed loop, so the encoding never counts in the results.
const Stream& HdvStream() {
    static const Stream stream = [] {
        Stream s;
        qelsim::VideoEncoder encoder(qelsim::HdvSettings(1080, 25, 1));
        auto add = [&](const std::vector<qelsim::CodedPicture>& pictures) {
            for (const auto& p : pictures) {
                // True for the first picture only, since each pass ends in push_back; the sequence
                // values for the whole stream come from that picture.
                if (s.pictures.empty()) {
                    VideoAUInfo au;
                    au.Clear();
                    au.Parse(p.bytes.data(), uint32_t(p.bytes.size()), nullptr, nullptr, nullptr);
                    au.GetSequence(&s.sequence);
                }
                s.pictures.push_back(uint32_t(p.bytes.size()));
            }
        };
        for (int64_t f = 0; f < 48; ++f) add(encoder.EncodeGenerated(1, f));
        add(encoder.Flush());
        s.period = GetFramePeriod27MHz(s.sequence);
        return s;
    }();
    return stream;
}

// The parameters the mux core gives a High-1440 stream.
VESBufSimParams Params(const MPEG2SequenceInfo& seq) {
    const double rmax = GetMainProfileMaxBitRate(GetProfile(seq), GetLevel(seq));
    VESBufSimParams p{};
    p.BufferSize = uint32_t(rmax * 0.005333333333333333 * 0.125);
    // 5% above the coded rate, capped at rmax. The 0.5 makes the cast round to nearest: 25000000
    // gives 26250000.
    p.LeakRate = uint32_t(std::min(rmax, double(GetBitRate(seq)) * 1.05 + 0.5));
    p.TransferRate = uint32_t(rmax * 1.2);
    p.VBVBytes = GetVBVBufferBytes(seq);
    p.StartTime = 0;
    p.BitRate = uint32_t(GetBitRate(seq));
    p.EmptyThreshold = 1000;
    p.AcceptMargin = 1472;
    return p;
}

template <typename Model>
void Pace(benchmark::State& state) {
    const Stream& s = HdvStream();
    constexpr uint32_t kHeader = 19;
    // 27 MHz ticks that one 188-byte packet lasts at 30 Mbit/s: 1353.6.
    const double slot = 188.0 * 8 * 27000000 / 30000000;
    const VESBufSimParams params = Params(s.sequence);
    const uint64_t firstDTS = 27000000 / 2;
    // One period past the last picture's DTS, so the run covers the decoding time of every
    // picture.
    const uint64_t end = firstDTS + s.pictures.size() * s.period;
    int64_t slots = 0;
    for (auto _ : state) {
        Model model;
        model.Init(&params);
        size_t sending = 0;
        uint32_t sent = 0;
        auto au = [&](size_t i) {
            return VESBufSimAccessUnit{s.pictures[i] + kHeader, kHeader, firstDTS + i * s.period,
                                       kNoSendAhead};
        };
        VESBufSimAccessUnit current = au(0);
        model.SetAccessUnit(&current);
        for (uint64_t k = 0;; ++k) {
            // Rounded afresh from k, so the fraction never accumulates: slots 1, 2 and 5 fall at
            // 1354, 2707 and 6768.
            const uint64_t t = uint64_t(std::llround(double(k) * slot));
            if (t > end) break;
            ++slots;
            model.AdvanceTo(t);
            // A refused slot still counts and moves time on; the same payload is offered again at
            // the next slot. Once all pictures are sent, only the clock runs, until end.
            if (sending == s.pictures.size() || model.CannotAccept(184)) continue;
            // A picture's last payload may be short: 1000 bytes and the header make 1019, sent as
            // five payloads of 184 and one of 99. The next picture starts a payload of its own.
            const uint32_t n = std::min(184u, current.PESBytes - sent);
            if (sent == 0) {
                model.AddFirstBytes(n, &current);
            } else {
                model.AddBytes(n);
            }
            sent += n;
            if (sent == current.PESBytes) {
                sent = 0;
                if (++sending < s.pictures.size()) {
                    current = au(sending);
                    model.SetAccessUnit(&current);
                }
            }
        }
        // sending depends on the model's answers, so keeping it stops the compiler from dropping
        // the simulation.
        benchmark::DoNotOptimize(sending);
    }
    state.SetItemsProcessed(slots);
}

void BM_Pace_CBR(benchmark::State& state) { Pace<VESBufSim_CBR>(state); }
void BM_Pace_LeakMethod(benchmark::State& state) { Pace<VESBufSim_LeakMethod>(state); }

}  // namespace

BENCHMARK(BM_Pace_CBR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pace_LeakMethod)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return qelbench::RunWithPeerRatios(argc, argv, "CBR"); }
