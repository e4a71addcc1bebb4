#pragma once

// Test control of the core library's event log: what the loggers and
// xHandleNonXraiseException received since the last reset.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <string>
#include <vector>

namespace qelsim {

enum class CoreEventKind { XError, StdException, UnknownException };

struct CoreEvent {
    CoreEventKind kind;
    std::string text;  // the XError's ExpandText(false), what(), or empty
    std::string file;
    int32_t line;
};

struct NonXraiseException {
    std::string file;
    int32_t line;
};

std::vector<CoreEvent> CoreEvents();

// The events logged with LogCoreEvent, in order.
struct CoreEventMessage {
    int32_t category;
    int32_t level;
    std::string text;
};
std::vector<CoreEventMessage> CoreEventMessages();
std::vector<NonXraiseException> NonXraiseExceptions();

}  // namespace qelsim
