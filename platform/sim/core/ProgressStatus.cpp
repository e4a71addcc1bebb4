// The progress bar's opening and closing, logged as component "core"
// (qelsim::CallLogOf("core")).

#include "core/ProgressStatus.h"

#include "sim/Kit.h"

void UIstatReset() { qelsim::detail::LogCall({"core", "UIstatReset", {}, {}, 0}); }

void UIstatClose() { qelsim::detail::LogCall({"core", "UIstatClose", {}, {}, 0}); }
