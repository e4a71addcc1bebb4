#pragma once

// Shared state of the codec-toolkit stand-in (node component, factory,
// forging): call counts, scripted failures and the node objects.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <optional>
#include <string>

#include "kov/CTNode.h"
#include "nux/INUXComponentFactory.h"
#include "qelsim/Kov.h"

namespace kovsim {

// Counts a call of that kind; the scripted failure result when this call is
// the one to fail.
std::optional<int32_t> CountCall(qelsim::KovCall call);

// The toolkit's component factory (lives as long as the process).
INUXComponentFactory* TheFactory();

// A new node with one reference.
codecs::ICTNode* NewNode();

// Sets a string value as the toolkit itself does: not counted, never failed.
void SetString(codecs::ICTNode* node, const char* path, const std::string& text);

// The value at `path` as text, when it is set.
std::optional<std::string> ValueText(codecs::ICTNode* node, const char* path);

}  // namespace kovsim
