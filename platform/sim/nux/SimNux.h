#pragma once

// Inside the plug-in host stand-in: its shared state (scripts and logs) and
// the makers of its objects.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nux/INUXClassFactory.h"
#include "nux/INUXComponentDefinition.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXPtr.h"
#include "qelsim/Nux.h"

namespace qelsim::nuxsim {

struct UIDLess {
    bool operator()(const _nuxUID& a, const _nuxUID& b) const;
};

// Counts the call and answers its scripted result, if any.
std::optional<int32_t> TakeScripted(NuxCall call);

void RecordTrace(uint32_t level, std::string text);
void RecordStringText(uint32_t encoding, uint32_t length, std::u16string text);
// A call of an AAF file object ("Close", "Destroy") with the file's name.
void RecordAAFFileEvent(const char* call, std::string file);

// The current host (made at first use after a reset), with a new reference.
NUXPtr<INUXComponentFactory> CurrentHost();

NUXPtr<INUXClassFactory> NewStringClassFactory();
NUXPtr<INUXClassFactory> NewDefinitionClassFactory();
// A definition already initialised, for the host's own classes.
NUXPtr<INUXComponentDefinition> NewBuiltInDefinition(const _nuxUID& classId,
                                                     const _nuxUID& implClassId,
                                                     const char16_t* displayName);
NUXPtr<INUXValue> NewValue(const _nuxUID& typeId, const void* data, uint32_t size);

// The host's further built-in classes (the codec components), added to every
// new host.
using BuiltInClassAdder =
    std::function<void(NUXPtr<INUXComponentDefinition>, const _nuxUID&, NUXPtr<INUXClassFactory>)>;
void AddCodecClasses(const BuiltInClassAdder& add);
// The caption plug-ins (qelsim/Anc.h), and the host's answer to
// IID_INUXComponentCategories.
void AddCaptionClasses(const BuiltInClassAdder& add);
int32_t QueryCategories(void** out);

// What a definition made by this host holds (false for a foreign one).
bool DescribeDefinition(INUXComponentDefinition* definition, NuxRegisteredClass& out);

}  // namespace qelsim::nuxsim
