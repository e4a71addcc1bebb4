#pragma once

// Comparing a benchmark with a peer program.
//
// PeerRatioReporter prints each benchmark beside its peer: runs whose names
// end with "_<peer>" are the peers, and every other run of the same prefix
// (the part before the last '_') gets ratio_to_<peer> = peer time / its time
// (> 1: faster than the peer).
//
// InterleavedPeer times both sides by turns inside one benchmark (ours, peer,
// ours, peer, ...), for runs whose times the page cache or the disk decide:
// both sides then meet the same state, and the reported ratio is the median
// of the rounds' ratios.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace qelbench {

class PeerRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit PeerRatioReporter(std::string peer) : m_peer(std::move(peer)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The function's name: manual or process time and fixed
            // iterations add "/..." parts behind it.
            const std::string name = run.run_name.function_name;
            const std::string prefix = name.substr(0, name.rfind('_'));
            const double seconds = run.GetAdjustedRealTime();
            if (name.ends_with("_" + m_peer)) {
                m_peerTimes[prefix] = seconds;
                ConsoleReporter::ReportRuns({run});
                continue;
            }
            const auto peer = m_peerTimes.find(prefix);
            if (peer == m_peerTimes.end() || seconds <= 0) {
                ConsoleReporter::ReportRuns({run});
                continue;
            }
            Run copy = run;
            const double ratio = peer->second / seconds;
            copy.counters["ratio_to_" + m_peer] = benchmark::Counter(ratio);
            ConsoleReporter::ReportRuns({copy});
            std::printf("%s: ratio_to_%s %.2f (%.2fx the time of the peer)\n", name.c_str(),
                        m_peer.c_str(), ratio, 1.0 / ratio);
        }
    }

private:
    std::string m_peer;
    std::map<std::string, double> m_peerTimes;
};

// The median of the values (the upper one of an even count); 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The wall seconds that `run` takes; negative when it answers false.
template <class Run>
double WallSeconds(Run&& run) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1.0;
}

// One benchmark's rounds of ours-then-peer. Each iteration of the benchmark
// is one round; the iteration's manual time is our run's. Use with
// ->UseManualTime()->Iterations(rounds).
//
//   qelbench::InterleavedPeer pair("dd");
//   for (auto _ : state) {
//       if (!pair.Round(state, writeOnce, ddOnce)) return;
//       removeFiles();
//   }
//   pair.Report(state, "piece=65536");  // ours_s, dd_s, ratio_to_dd: medians
class InterleavedPeer {
public:
    explicit InterleavedPeer(std::string peer) : m_peer(std::move(peer)) {}

    // Runs ours, then the peer, each returning false on failure (which skips
    // the benchmark with its error and answers false).
    template <class Ours, class Peer>
    bool Round(benchmark::State& state, Ours&& ours, Peer&& peer) {
        const double oursSeconds = WallSeconds(ours);
        if (oursSeconds < 0) {
            state.SkipWithError("our run failed");
            return false;
        }
        state.SetIterationTime(oursSeconds);
        const double peerSeconds = WallSeconds(peer);
        if (peerSeconds < 0) {
            state.SkipWithError((m_peer + " failed").c_str());
            return false;
        }
        m_ours.push_back(oursSeconds);
        m_peers.push_back(peerSeconds);
        m_ratios.push_back(oursSeconds > 0 ? peerSeconds / oursSeconds : 0.0);
        return true;
    }

    double MedianRatio() const { return Median(m_ratios); }

    // The medians as counters, and a line (headed by `label`) with the ratio
    // and every round's.
    void Report(benchmark::State& state, const std::string& label) const {
        state.counters["ours_s"] = Median(m_ours);
        state.counters[m_peer + "_s"] = Median(m_peers);
        state.counters["ratio_to_" + m_peer] = MedianRatio();
        std::string rounds;
        for (const double r : m_ratios) {
            char text[32];
            std::snprintf(text, sizeof text, "%s%.2f", rounds.empty() ? "" : " ", r);
            rounds += text;
        }
        std::printf("%s: median ratio_to_%s %.2f over %zu rounds (%s)\n", label.c_str(),
                    m_peer.c_str(), MedianRatio(), m_ratios.size(), rounds.c_str());
    }

private:
    std::string m_peer;
    std::vector<double> m_ours, m_peers, m_ratios;
};

// The main of a benchmark program with this reporter.
inline int RunWithPeerRatios(int argc, char** argv, const std::string& peer) {
    benchmark::Initialize(&argc, argv);
    PeerRatioReporter reporter(peer);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace qelbench
