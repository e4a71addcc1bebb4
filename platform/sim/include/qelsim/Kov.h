#pragma once

// Test control of the codec toolkit: its node component and dictionary, the
// forging of dynamic compressions and the presets' values.
//
// Forged operating points and their ids live for the whole process (the
// module keeps dynamic VCIDs in process-wide tables); everything else here
// returns to its initial state at reset.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <string>
#include <vector>

#include "kov/CTNode.h"

namespace qelsim {

enum class KovCall {
    CreateComponent,   // the factory's CreateComponent
    SetHeader,         // ICTNode::SetHeader
    GetDictionary,     // ICTNode::GetDictionary
    DictionarySet,     // ICTDictionary::Set
    Clone,             // ICTNode::Clone
    DfmForgeEncodeOP,  // KOVWrapper::Config::DfmForgeEncodeOP
    ForgeEncodeOP,     // KOVWrapper::ForgeEncodeOP
};

// Makes the k-th call (1-based, counted since the reset) of that kind fail:
// CreateComponent, SetHeader and Clone return `result` (CreateComponent with
// result 0 succeeds without a node); GetDictionary answers null;
// DictionarySet answers false; DfmForgeEncodeOP and ForgeEncodeOP throw
// `result` as an int32_t. (The fault plan's "kov" and the call's name, counted
// since the reset.)
void FailKovCallAt(KovCall call, int k, int32_t result = static_cast<int32_t>(0x80004005));
// Calls of that kind since the reset.
int KovCalls(KovCall call);

// Whether KOVWrapper::Config::GetComponentFactory answers a factory (yes
// after reset).
void SetKovHasFactory(bool hasFactory);

// Toolkit nodes (and operating points) alive now.
int LiveCTNodes();

// One dictionary value: its path, pod id and the value as text (decimal
// integers, "num/den", the string itself).
struct CTValue {
    std::string path;
    uint32_t podId;
    std::string text;
    bool operator==(const CTValue&) const = default;
};
// The values of a node's dictionary in the order they were first set.
std::vector<CTValue> CTNodeValues(codecs::ICTNode* node);

struct ForgeRecord {
    std::string preset;
    std::vector<CTValue> values;
};
// Every KOVWrapper::ForgeEncodeOP call since the reset, with the node's
// values.
std::vector<ForgeRecord> ForgeCalls();

// The dynamic compression id of a preset's operating point (its raster, scan
// and frame rate), the one every way of forging that point gives; 0 when the
// preset has no such point. Not counted or recorded as a forging call.
uint32_t ToolkitCompressionId(const std::string& preset, uint32_t width, uint32_t frameHeight,
                              bool interlaced, int32_t rateNum, int32_t rateDen);

// Replaces a preset-level value that DynamicCompression::GetValue answers
// (with fromPreset): "min_gop_size_limit", "max_gop_size_limit".
void SetKovPresetValue(const std::string& preset, const std::string& key, const std::string& text);
// Replaces the permitted-values text that the preset's description nodes
// give for a parameter key ("frame_rate"); an empty override text makes the
// description answer nothing for the key.
void SetKovPermittedValues(const std::string& preset, const std::string& key,
                           const std::string& text);

}  // namespace qelsim
