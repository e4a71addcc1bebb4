#pragma once

// What both caption directions share: the UTF-8 form of a caption file's
// path and the plug-in host's component factory.

#include <cstdint>
#include <optional>
#include <string>

#include "nux/INUXComponentFactory.h"
#include "nux/NUXPtr.h"

// The UTF-8 form of a null-terminated UTF-16 path, whole; nullopt for an
// empty path or one that is not valid UTF-16.
std::optional<std::string> CaptionPathToUTF8(const char16_t* path);

// The plug-in host's component factory (its fifth entry). *result is the
// host's answer; a success without a factory is thrown as NUX_E_NULLOBJECT
// (an int32_t).
NUXPtr<INUXComponentFactory> GetCaptionComponentFactory(int32_t* result);
