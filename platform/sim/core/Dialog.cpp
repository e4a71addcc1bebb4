/*
 * Stands in for a user at a dialog: the Script functions queue answers, and UIdialog takes one
 * from the front for each dialog shown in a test. Outside a test the queue is left alone; the
 * dialog goes to stderr and the default button is answered. Either way the call ends by adding its
 * record to g_dialogs, which Dialogs hands out.
 */
#include "core/Dialog.h"

#include <cstdio>
#include <deque>
#include <optional>
#include <variant>

#include "qelsim/Dialog.h"

#include "sim/Recorder.h"

namespace {

// The user closed the dialog without choosing a button.
struct Closed {};
using Answer = std::variant<int32_t, std::string, Closed>;

qelsim::detail::Scripted<std::deque<Answer>> g_answers{{}};
qelsim::detail::Recorder<qelsim::DialogRecord> g_dialogs;

// Cuts at each bar and keeps empty pieces, so positions match button numbers: "Yes||No" gives
// three names with No as button 3, and an empty string gives one empty name.
std::vector<std::string> SplitButtons(const std::string& buttons) {
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t bar; (bar = buttons.find('|', start)) != std::string::npos; start = bar + 1) {
        names.push_back(buttons.substr(start, bar - start));
    }
    names.push_back(buttons.substr(start));
    return names;
}

std::optional<Answer> NextAnswer() {
    return g_answers.With([](std::deque<Answer>& answers) -> std::optional<Answer> {
        if (answers.empty()) return std::nullopt;
        Answer next = answers.front();
        answers.pop_front();
        return next;
    });
}

// The scripted answer as a button number, or 0 when it names no button.
int32_t ResolveAnswer(const Answer& answer, const std::vector<std::string>& names) {
    // Numbers count from 1: with two names, 2 passes while 0 and 3 both give 0.
    if (const auto* number = std::get_if<int32_t>(&answer)) {
        return *number >= 1 && size_t(*number) <= names.size() ? *number : 0;
    }
    // A Closed answer must be dealt with by the caller, since std::get throws on it.
    const auto& name = std::get<std::string>(answer);
    // The first match wins when two buttons share a name.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return int32_t(i + 1);
    }
    return 0;
}

std::string Describe(const qelsim::DialogRecord& r) {
    return "dialog \"" + r.text + "\" [" + r.buttons + "]";
}

}  // namespace

int32_t UIdialog(const char* text, const char* buttons, int32_t defaultButton, int32_t icon,
                 const char* help, bool flag, const char* sourceFile) {
    // The answer starts as the default button, and a reported fault leaves it so; the C strings
    // may be null and are then recorded as empty.
    qelsim::DialogRecord record{text ? text : "",
                                buttons ? buttons : "",
                                defaultButton,
                                icon,
                                help ? help : "",
                                flag,
                                sourceFile ? sourceFile : "",
                                defaultButton};
    if (!qelsim::InTest()) {
        std::fprintf(stderr, "%s: %d\n", Describe(record).c_str(), int(defaultButton));
    } else if (auto answer = NextAnswer(); answer && std::holds_alternative<Closed>(*answer)) {
        record.answer = 0;
    } else if (answer) {
        int32_t button = ResolveAnswer(*answer, SplitButtons(record.buttons));
        if (button == 0) {
            qelsim::ReportFault("scripted answer is not a button of " + Describe(record));
        } else {
            record.answer = button;
        }
    } else {
        qelsim::ReportFault("unscripted " + Describe(record));
    }
    g_dialogs.Add(record);
    return record.answer;
}

namespace qelsim {

void ScriptDialogAnswer(int32_t button) {
    g_answers.With([&](std::deque<Answer>& a) { a.emplace_back(button); });
}

void ScriptDialogAnswer(const std::string& buttonName) {
    g_answers.With([&](std::deque<Answer>& a) { a.emplace_back(buttonName); });
}

void ScriptDialogClosed() {
    g_answers.With([](std::deque<Answer>& a) { a.emplace_back(Closed{}); });
}

std::vector<DialogRecord> Dialogs() { return g_dialogs.Snapshot(); }

}  // namespace qelsim
