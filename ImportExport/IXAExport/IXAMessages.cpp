/*
 * Passes the writeback's messages to the engine's console and dialog, translating the dialog's
 * text and buttons on the way, and shortens names for them.
 */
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

std::string FirstCharacters(const std::string& utf8, size_t count) {
    size_t end = 0;
    for (size_t characters = 0; end < utf8.size(); ++end) {
        // Continuation bytes belong to the character before.
        if ((static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) continue;
        // With "aéb" and count 2, the loop stops at b, so end is 3 and both bytes of é stay.
        if (characters++ == count) break;
    }
    return utf8.substr(0, end);
}
