#pragma once

// Test control of the engine's dialogs. A test scripts the answers, in the
// order the dialogs will come; each dialog shown is recorded. A dialog with no
// scripted answer left is a fault (the test fails) and takes its default
// button; so is an answer that is not one of its buttons. Outside tests every
// dialog takes its default button.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <string>
#include <vector>

namespace qelsim {

// The next dialog answers this 1-based button.
void ScriptDialogAnswer(int32_t button);
// The next dialog answers the button of this name ("Cancel").
void ScriptDialogAnswer(const std::string& buttonName);
// The next dialog is closed without a button: it answers 0.
void ScriptDialogClosed();

struct DialogRecord {
    std::string text;
    std::string buttons;  // as given, "OK|Cancel"
    int32_t defaultButton;
    int32_t icon;
    std::string help;
    bool flag;
    std::string sourceFile;
    int32_t answer;  // what UIdialog answered
};
std::vector<DialogRecord> Dialogs();

}  // namespace qelsim
