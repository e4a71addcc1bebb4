#pragma once

// Control of the codec components' stand-in (the MPEG-1 Layer II codec over
// twolame): scripted failures and what the codec was opened with. Reset before
// every test. A missing component is scripted through the plug-in host
// (ScriptNuxCall(NuxCall::CreateComponent, ...)).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qelsim {

enum class CodecCall { Open, Encode };

// The nth call of that kind from now on (1 = the next) answers result (a
// failure code) and does nothing.
void ScriptCodecCall(CodecCall call, uint32_t nth, int32_t result);
uint32_t CodecCallCount(CodecCall call);

struct CodecFormatRecord {
    std::vector<uint32_t> settings;
    uint32_t sampleRateFlags = 0;
    uint32_t channelFlags = 0;
    std::map<std::string, uint32_t> attributes;  // by NUXUIDToString of the id
};

struct CodecOpenRecord {
    CodecFormatRecord input;
    CodecFormatRecord output;
};

// The formats of the last Open since the reset.
std::optional<CodecOpenRecord> LastCodecOpen();

}  // namespace qelsim
