// The digital-I/O device manager and the host's state interface.

#include "dio/DIODeviceManager.h"

#include <atomic>
#include <string>

#include "engine/ZQStateInterface.h"
#include "qelsim/Dio.h"

#include "sim/Kit.h"

namespace {

std::atomic<bool> g_present{false};
std::atomic<bool> g_releases{false};
std::atomic<int32_t> g_hostFlag{0};

void Log(const char* call, std::string argument) {
    qelsim::detail::LogCall(qelsim::LoggedCall{qelsim::kDioComponent, call,
                                               argument.empty() ? std::vector<std::string>{}
                                                                : std::vector<std::string>{argument},
                                               "", 0});
}

class Device final : public DIODeviceManager {
public:
    void ReleaseHardware() override { Log("ReleaseHardware", ""); }
    void ReacquireHardware(int32_t timeoutMs) override {
        Log("ReacquireHardware", std::to_string(timeoutMs));
    }
};

class ZQState final : public Qel_ZQStateInterface {
public:
    int32_t QueryHostFlag() override { return g_hostFlag.load(); }
};

ZQState g_zqState;

const qelsim::ResetRegistrar g_reset([] {
    g_present = false;
    g_releases = false;
    g_hostFlag = 0;
    QELCallbackGlobals::gZQStateInterfaceP = &g_zqState;
});

}  // namespace

namespace QELCallbackGlobals {
Qel_ZQStateInterface* gZQStateInterfaceP = &g_zqState;
}  // namespace QELCallbackGlobals

DIODeviceManager* DIODeviceManager::Get() {
    static Device device;
    return g_present ? &device : nullptr;
}

namespace Flumex::HWCaps {
bool GetReleasesHWForSharing(void*, int32_t) { return g_releases; }
}  // namespace Flumex::HWCaps

namespace qelsim {

void SetDioHardware(bool present, bool releasesForSharing) {
    g_present = present;
    g_releases = releasesForSharing;
}

void SetZQHostFlag(int32_t flag) { g_hostFlag = flag; }

}  // namespace qelsim
