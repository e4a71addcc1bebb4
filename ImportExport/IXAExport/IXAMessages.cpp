#include "ImportExport/IXAExport/IXAMessages.h"

#include "core/Console.h"
#include "core/Dialog.h"
#include "core/Translate.h"

void PrintIXAConsoleLine(const std::string& text) { dprintf1("%s\n", text.c_str()); }

int32_t ShowIXADialog(const std::string& text, const char* buttons, int32_t defaultButton,
                      const char* sourceFile) {
    return UIdialog(stx_func(text.c_str()), stx_func(buttons), defaultButton, 0, nullptr, true,
                    sourceFile);
}
