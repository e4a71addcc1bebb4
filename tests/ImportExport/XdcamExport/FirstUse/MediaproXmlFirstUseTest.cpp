// Catalogues read on several threads at once, the XML library's first use
// among them. A program of its own: nothing has read a catalogue before.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ImportExport/XdcamExport/MediaproXml.h"
#include "../XdcamVolumes.h"

namespace {

using namespace xdcamtest;

TEST_F(XdcamVolumes, TwoThreadsReadCataloguesAtOnce) {
    MountDisc('E', 1, {{"IMX50", "LPCM24", "59.94i"}});
    MountDisc('F', 2, {{"IMX30", "LPCM16", "50i"}, {"IMX40", "LPCM16", "50i"}});
    constexpr int kReads = 20;
    std::atomic<int> ready{0};
    std::vector<std::vector<uint32_t>> vcids(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            for (int i = 0; i < kReads; ++i) {
                XdcamMaterialInfo info;
                ReadMaterialInfo(t == 0 ? u"E:\\" : u"F:\\", info);
                vcids[t].push_back(info.vcid);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(vcids[0], std::vector<uint32_t>(kReads, 160u));
    EXPECT_EQ(vcids[1], std::vector<uint32_t>(kReads, 162u));
    EXPECT_TRUE(qelsim::Dialogs().empty());
}

}  // namespace
