#pragma once

// The plug-in host's two entry functions. Each answers the host's interface
// iid (with a reference added): its component factory for
// IID_INUXComponentFactory, its registration interface for
// IID_INUXComponentRegistry. NUXGetComponentFactory is the host's first
// entry, NUXGetHostInterface its fifth; callers use the one their code was
// written against.

#include "nux/INUXUnknown.h"

int32_t NUXGetComponentFactory(const _nuxUID& iid, void** out);
int32_t NUXGetHostInterface(const _nuxUID& iid, void** out);
