#pragma once

// Control of the plug-in host stand-in (component factory, registration,
// component definitions, string and value objects, trace sink): scripted
// failures, what reached it, and value objects built by tests, malformed
// ones included. Reset before every test (qelsim::ResetAll): a fresh host,
// no scripts, empty logs. Objects still held from before keep working.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nux/INUXValue.h"
#include "nux/NUXPtr.h"

namespace qelsim {

// Calls of the host whose result a test can script.
enum class NuxCall {
    HostEntry,               // NUXGetComponentFactory and NUXGetHostInterface
    CreateComponent,         // INUXComponentFactory::CreateComponent
    GetComponentDefinition,  // INUXComponentFactory::GetComponentDefinition
    GetClassFactory,         // INUXComponentFactory::GetClassFactory
    CreateValue,             // INUXComponentFactory::CreateValue
    TraceSinkQuery,          // QueryInterface of the host for IID_INUXTraceSink
    StringCreate,            // every new string object, however it is made
    StringSetText,           // INUXString::SetText
    Register,                // both operations of INUXComponentRegistry
    CodecOpen,               // IAudioCodec::Open of the host's codec components
    CodecEncode,             // IAudioCodec::Encode
};

// The nth call of that kind from now on (1 = the next) answers result instead:
// a failure code with no object, or 0 for a success without an object. (The
// fault plan's "nux" and the call's name, from now.)
void ScriptNuxCall(NuxCall call, uint32_t nth, int32_t result);
// Calls of that kind since the reset.
uint32_t NuxCallCount(NuxCall call);

// Objects the host made for callers (strings, values, definitions, AAF files)
// that are still alive.
int32_t NuxLiveObjects();
// References that others hold on the current host.
uint32_t NuxHostReferences();

struct NuxTrace {
    uint32_t level;
    std::string text;
};
std::vector<NuxTrace> NuxTraces();

// Every SetText that reached a string object, as given.
struct NuxStringText {
    uint32_t encoding;
    uint32_t length;
    std::u16string text;
};
std::vector<NuxStringText> NuxStringTexts();

// A class registered with the current host.
struct NuxRegisteredClass {
    _nuxUID classId;
    _nuxUID kind;
    _nuxUID implClassId;
    std::u16string displayName;
    bool hasFactory;
};
std::optional<NuxRegisteredClass> FindNuxRegisteredClass(const _nuxUID& classId);

// A value object holding exactly these bytes under that type id.
NUXPtr<INUXValue> MakeNuxValue(const _nuxUID& typeId, const std::vector<uint8_t>& data);
// A value object whose GetTypeID fails with result.
NUXPtr<INUXValue> MakeNuxValueFailingTypeID(int32_t result);

// Data blocks in the layouts of nux/INUXValue.h.
std::vector<uint8_t> NuxUInt32Bytes(uint32_t value);
std::vector<uint8_t> NuxUIDBytes(const _nuxUID& id);
// A 32-bit length, then the text's bytes and a NUL; the length is the text's
// size plus one unless a (lying) declared length is given.
std::vector<uint8_t> NuxTextBytes(std::string_view text,
                                  std::optional<uint32_t> declaredLength = std::nullopt);
// A 32-bit byte count, then the values; the count is 4 per value unless a
// (lying) declared count is given.
std::vector<uint8_t> NuxArrayBytes(const std::vector<uint32_t>& values,
                                   std::optional<uint32_t> declaredByteCount = std::nullopt);

}  // namespace qelsim
