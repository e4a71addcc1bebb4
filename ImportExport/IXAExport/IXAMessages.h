#pragma once

// How the media-access writeback tells of a problem: a console line (the text
// printed as it is, followed by a line end) and the engine's dialog.

#include <cstddef>
#include <cstdint>
#include <string>

// Prints "<text>\n" on the engine console.
void PrintIXAConsoleLine(const std::string& text);

// Shows text with the buttons ("OK", "Abort | Continue"), both translated;
// no icon, no help text. Answers the button chosen (from 1).
int32_t ShowIXADialog(const std::string& text, const char* buttons, int32_t defaultButton = 1,
                      const char* sourceFile = __builtin_FILE());

// The first `count` characters of a UTF-8 text (a name in a message), never
// cut inside a character.
std::string FirstCharacters(const std::string& utf8, size_t count);
