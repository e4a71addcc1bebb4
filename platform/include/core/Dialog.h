#pragma once

// The engine's modal dialog.

#include <cstdint>

// Shows `text` with the buttons of `buttons` ("OK", "OK|Cancel",
// "Continue|Cancel": names separated by '|') and answers the 1-based number of
// the button chosen. `defaultButton` is the button taken on Enter (and when no
// one is there to choose). `icon`, `help` and `flag` are passed on to the
// host's dialog as given; `sourceFile` names the caller for the host's log.
int32_t UIdialog(const char* text, const char* buttons, int32_t defaultButton = 1, int32_t icon = 0,
                 const char* help = nullptr, bool flag = true, const char* sourceFile = nullptr);
