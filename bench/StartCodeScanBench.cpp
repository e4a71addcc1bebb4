// The start-code scan over a real HDV 1080i elementary stream (and over zero
// stuffing), portable and SSE2 forms beside a plain memchr-based scan of the
// same bytes, each walking every 00 00 01 of the buffer. ratio_to_Memchr > 1:
// faster than the peer.
//
//   build/release/bench/bench_StartCodeScanBench

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "qelsim/MediaEncode.h"

#include "PeerRatio.h"
#include "tslib/StartCode.h"

namespace {

using NS_ParseTS3::StartCodeScanner;

const std::vector<uint8_t>& HdvStream() {
    static const std::vector<uint8_t> stream = [] {
        qelsim::VideoEncoder encoder(qelsim::HdvSettings(1080, 25, 1));
        std::vector<uint8_t> bytes;
        auto add = [&](const std::vector<qelsim::CodedPicture>& pictures) {
            for (const auto& p : pictures)
                bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
        };
        for (int64_t f = 0; f < 24; ++f) add(encoder.EncodeGenerated(1, f));
        add(encoder.Flush());
        return bytes;
    }();
    return stream;
}

const std::vector<uint8_t>& Stuffing() {
    static const std::vector<uint8_t> zeros = [] {
        std::vector<uint8_t> b(4 << 20, 0);
        b[b.size() - 5] = 1;  // one start code at the end
        return b;
    }();
    return zeros;
}

// The peer: memchr for each 01 byte, then a look at the two bytes before it.
const uint8_t* MemchrScan(const uint8_t* data, uint32_t n) {
    if (n < 4) return nullptr;
    const uint8_t* p = data + 2;
    const uint8_t* const last = data + n - 1;  // a 01 before it has a code byte behind it
    while (p < last) {
        p = static_cast<const uint8_t*>(std::memchr(p, 1, size_t(last - p)));
        if (!p) return nullptr;
        if (p[-1] == 0 && p[-2] == 0) return p - 2;
        ++p;
    }
    return nullptr;
}

size_t CountStartCodes(StartCodeScanner scan, const std::vector<uint8_t>& b) {
    size_t count = 0;
    const uint8_t* const end = b.data() + b.size();
    for (const uint8_t* p = b.data(); (p = scan(p, uint32_t(end - p))); p += 3) ++count;
    return count;
}

void Scan(benchmark::State& state, StartCodeScanner scan, const std::vector<uint8_t>& (*data)()) {
    const std::vector<uint8_t>& b = data();
    size_t count = 0;
    for (auto _ : state) {
        count = CountStartCodes(scan, b);
        benchmark::DoNotOptimize(count);
    }
    state.counters["start_codes"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

BENCHMARK_CAPTURE(Scan, Hdv_Memchr, MemchrScan, HdvStream);
BENCHMARK_CAPTURE(Scan, Hdv_Portable, NS_ParseTS3::ScanStartCodePortable, HdvStream);
BENCHMARK_CAPTURE(Scan, Hdv_SSE2, NS_ParseTS3::ScanStartCodeSSE2, HdvStream);
BENCHMARK_CAPTURE(Scan, Stuffing_Memchr, MemchrScan, Stuffing);
BENCHMARK_CAPTURE(Scan, Stuffing_Portable, NS_ParseTS3::ScanStartCodePortable, Stuffing);
BENCHMARK_CAPTURE(Scan, Stuffing_SSE2, NS_ParseTS3::ScanStartCodeSSE2, Stuffing);

}  // namespace

int main(int argc, char** argv) { return qelbench::RunWithPeerRatios(argc, argv, "Memchr"); }
