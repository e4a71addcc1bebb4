/*
 * Answers UIdialog from a script and checks the recorded dialogs. Button numbers start at 1 in the
 * order of the text split at '|', and a scripted name is turned into that number. A dialog with no
 * usable answer leaves a fault and returns its default button.
 */
#include <gtest/gtest.h>

#include "core/Dialog.h"
#include "qelsim/Dialog.h"
#include "qelsim/Sim.h"

namespace {

TEST(Dialog, ScriptedAnswersComeInOrderAndAreRecorded) {
    qelsim::ScriptDialogAnswer(2);
    qelsim::ScriptDialogAnswer("Continue");
    EXPECT_EQ(UIdialog("Replace?", "Continue|Cancel", 1), 2);
    EXPECT_EQ(UIdialog("Again?", "Continue|Cancel", 2, 0, nullptr, true, "QTExport"), 1);

    auto dialogs = qelsim::Dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].text, "Replace?");
    EXPECT_EQ(dialogs[0].buttons, "Continue|Cancel");
    EXPECT_EQ(dialogs[0].defaultButton, 1);
    EXPECT_EQ(dialogs[0].answer, 2);
    EXPECT_EQ(dialogs[1].sourceFile, "QTExport");
    EXPECT_EQ(dialogs[1].answer, 1);
    EXPECT_TRUE(qelsim::TakeFaults().empty());
}

TEST(Dialog, UnscriptedDialogIsAFaultAndTakesTheDefault) {
    // The default is the second button here, so a result of 2 cannot come from simply taking the
    // first.
    EXPECT_EQ(UIdialog("Disk full", "OK|Cancel", 2), 2);
    auto faults = qelsim::TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("Disk full"), std::string::npos);
    EXPECT_NE(faults[0].find("OK|Cancel"), std::string::npos);
}

struct BadAnswer {
    const char* name;
    int32_t number;  // used when name is null
};

class DialogBadAnswer : public testing::TestWithParam<BadAnswer> {};

TEST_P(DialogBadAnswer, IsAFaultAndTakesTheDefault) {
    if (GetParam().name) {
        qelsim::ScriptDialogAnswer(std::string(GetParam().name));
    } else {
        qelsim::ScriptDialogAnswer(GetParam().number);
    }
    EXPECT_EQ(UIdialog("Text", "OK|Cancel", 1), 1);
    EXPECT_EQ(qelsim::TakeFaults().size(), 1u);
}

// Retry is not offered, 0 and 3 lie outside the buttons 1 and 2, and OK|Cancel matches the whole
// list but no single button.
INSTANTIATE_TEST_SUITE_P(Answers, DialogBadAnswer,
                         testing::Values(BadAnswer{"Retry", 0}, BadAnswer{nullptr, 0},
                                         BadAnswer{nullptr, 3}, BadAnswer{"OK|Cancel", 0}));

TEST(Dialog, ScriptResetsBetweenTests) {
    qelsim::ScriptDialogAnswer(1);
    qelsim::ResetAll();
    EXPECT_TRUE(qelsim::Dialogs().empty());
    UIdialog("x", "OK");
    // The fault, rather than the button returned, shows that the scripted 1 is gone.
    EXPECT_EQ(qelsim::TakeFaults().size(), 1u);
}

}  // namespace
