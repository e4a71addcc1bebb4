#include "core/Translate.h"

// The stand-in has one language: every text is its own translation.
const char* stx_func(const char* text) { return text; }
