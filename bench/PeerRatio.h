#pragma once

// A console reporter that prints each benchmark beside its peer: runs whose
// names end with "_<peer>" are the peers, and every other run of the same
// prefix (the part before the last '_') gets ratio_to_<peer> = peer time /
// its time (> 1: faster than the peer).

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

// The main of a benchmark program with this reporter.
inline int RunWithPeerRatios(int argc, char** argv, const std::string& peer) {
    benchmark::Initialize(&argc, argv);
    PeerRatioReporter reporter(peer);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace qelbench
