/*
 * Checks console output and commands: prints are captured formatted and in order, and a command
 * line is split into words that are counted against the registered argument description before the
 * handler runs. A reset clears the list of registrations while the commands stay, so the tests use
 * different command names.
 */
#include <gtest/gtest.h>

#include "core/Console.h"
#include "core/Translate.h"
#include "qelsim/Console.h"
#include "qelsim/Sim.h"

namespace {

TEST(Console, PrintsAreCapturedInOrderAndTextIsNotAFormat) {
    // The percent sign sits in an argument, so it must come out unchanged rather than start a
    // conversion.
    dprintf1("%s", "Exporting 100% done\n");
    dprintf1("%s: %d\n", "frames", 12);
    EXPECT_EQ(qelsim::ConsolePrints(),
              (std::vector<std::string>{"Exporting 100% done\n", "frames: 12\n"}));
    EXPECT_EQ(qelsim::ConsoleText(), "Exporting 100% done\nframes: 12\n");
}

TEST(Console, LongPrintsAreKeptWhole) {
    std::string big(10000, 'q');
    dprintf1("%s", big.c_str());
    EXPECT_EQ(qelsim::ConsoleText(), big);
}

TEST(Console, RegisteredCommandRunsWithItsWords) {
    std::vector<std::string> got;
    ASSERT_TRUE(AddCommandDef(
        "TestStavro", "Boolean a, uint32 b, Boolean c",
        [&](const ConsoleArgs& args) { got = args; }, "help"));
    // Two spaces and a tab both separate words without making empty ones, giving three words for
    // the three described arguments.
    EXPECT_TRUE(qelsim::RunConsoleCommand("TestStavro  true 7\tfalse"));
    EXPECT_EQ(got, (std::vector<std::string>{"true", "7", "false"}));

    auto defs = qelsim::ConsoleRegistrations();
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].name, "TestStavro");
    EXPECT_EQ(defs[0].argDescription, "Boolean a, uint32 b, Boolean c");
    EXPECT_EQ(defs[0].help, "help");
}

TEST(Console, CommandsOutliveTheResetButRegistrationsDoNot) {
    int runs = 0;
    AddCommandDef(
        "TestPersist", "", [&](const ConsoleArgs&) { ++runs; }, "");
    // The handler must still be reachable after this, although the list is empty.
    qelsim::ResetAll();
    EXPECT_TRUE(qelsim::ConsoleRegistrations().empty());
    EXPECT_TRUE(qelsim::RunConsoleCommand("TestPersist"));
    EXPECT_EQ(runs, 1);
}

TEST(Console, WrongArgumentCountOrUnknownCommandIsRefusedOnTheConsole) {
    int runs = 0;
    AddCommandDef(
        "TestOption", "str option", [&](const ConsoleArgs&) { ++runs; }, "");
    EXPECT_FALSE(qelsim::RunConsoleCommand("TestOption"));
    EXPECT_FALSE(qelsim::RunConsoleCommand("TestOption a b"));
    EXPECT_FALSE(qelsim::RunConsoleCommand("NoSuchCommand"));
    EXPECT_FALSE(qelsim::RunConsoleCommand("   "));
    EXPECT_EQ(runs, 0);
    // Three prints for four refusals: the blank line is refused without a message.
    EXPECT_EQ(qelsim::ConsolePrints().size(), 3u);
}

TEST(Console, NullNameOrHandlerIsRefused) {
    EXPECT_FALSE(AddCommandDef(
        nullptr, "", [](const ConsoleArgs&) {}, ""));
    EXPECT_FALSE(AddCommandDef("TestNull", "", nullptr, ""));
    EXPECT_TRUE(qelsim::ConsoleRegistrations().empty());
}

TEST(Translate, IsTheIdentityAndKeepsPercentSigns) {
    const char* text = "100% %s %d";
    EXPECT_EQ(stx_func(text), text);
}

}  // namespace
