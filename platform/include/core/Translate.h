#pragma once

// The engine's translation of user texts. The text is looked up, never used
// as a format: pass texts with '%' freely.

// The translated text; valid as long as `text` is.
const char* stx_func(const char* text);
