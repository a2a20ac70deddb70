// The Ui: keys in both ways of running, getch, console text, the status
// line and progress marks, the terminal that is too small, and Ctrl-Z.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "kytables/command_stop.h"
#include "kytables/console.h"
#include "kytables/termination.h"
#include "tests/support/scripted_io.h"

namespace kyt {
namespace {

using testing::ScopedUi;
using testing::STREAM;
using testing::TERMINAL;

TEST(UiKeys, EndOfInputIsEscForever) {
    for (bool terminal : {STREAM, TERMINAL}) {
        ScopedUi term("a\x1b", terminal);
        EXPECT_EQ(term.ui().readKey(), 'a');
        EXPECT_EQ(term.ui().readKey(), KEY_ESC);  // the pending ESC, resolved at the end
        for (int i = 0; i < 3; ++i) EXPECT_EQ(term.ui().readKey(), KEY_ESC);
        EXPECT_TRUE(term.io().scriptDone());
    }
}

// The termination routine of the test leaves the key wait by throwing,
// since a real one ends the program.
int routineRuns = 0;
struct RoutineRan {};
void countingRoutine() {
    ++routineRuns;
    throw RoutineRan{};
}

// A request to end runs the program's end routine at once, before the keys
// behind it; while that routine runs (its save may ask for a key) and after
// it, every key is Esc and the routine is not run again.
TEST(UiKeys, ARequestToEndRunsTheEndRoutineOnceThenEveryKeyIsEsc) {
    setTerminationRoutine(countingRoutine);
    for (bool terminal : {STREAM, TERMINAL}) {
        routineRuns = 0;
        ScopedUi term("a", terminal);
        term.io().terminate().keys("b\r");
        EXPECT_EQ(term.ui().readKey(), 'a');
        EXPECT_THROW(term.ui().readKey(), RoutineRan);
        EXPECT_EQ(routineRuns, 1);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(term.ui().readKey(), KEY_ESC);
        EXPECT_EQ(routineRuns, 1);
    }
    setTerminationRoutine(nullptr);
}

TEST(UiKeys, TerminalTellsALoneEscFromASequenceByAPause) {
    ScopedUi term("", TERMINAL);
    term.io().keys("\x1b").pause().keys("[A").keys("\x1b[A");
    EXPECT_EQ(term.ui().readKey(), KEY_ESC);
    EXPECT_EQ(term.ui().readKey(), '[');
    EXPECT_EQ(term.ui().readKey(), 'A');
    EXPECT_EQ(term.ui().readKey(), KEY_UP);
}

TEST(UiKeys, StreamWaitsThroughPauses) {
    ScopedUi term("", STREAM);
    term.io().keys("\x1b").pause().keys("[B");
    EXPECT_EQ(term.ui().readKey(), KEY_DOWN);
}

// A lone ESC waits as long as ESCDELAY says, 100 ms when it says nothing.
TEST(UiKeys, TheEscapeWaitIsEscdelayInMilliseconds) {
    struct Case {
        const char* escdelay;
        int wait;
    } cases[] = {{nullptr, 100}, {"300", 300}, {"0", 0}, {"fast", 100}};
    for (const Case& c : cases) {
        if (c.escdelay != nullptr) {
            setenv("ESCDELAY", c.escdelay, 1);
        } else {
            unsetenv("ESCDELAY");
        }
        ScopedUi term("\x1b", TERMINAL);
        EXPECT_EQ(term.ui().readKey(), KEY_ESC);
        EXPECT_EQ(term.io().longestWait(), c.wait) << (c.escdelay ? c.escdelay : "unset");
    }
    unsetenv("ESCDELAY");
}

// An Alt key on a terminal says on the status line that it has no use,
// and goes no further; the notice stands until the next key. In a stream
// the same bytes are Esc and the character.
TEST(UiKeys, AnAltKeyHasNoUseAndGoesNoFurther) {
    ScopedUi term("\x1bu\x1b\x1b[Ab", TERMINAL);
    term.ui().setStatusInfo("Row 1 of 2");
    term.ui().present();
    EXPECT_EQ(term.ui().readKey(), 'b');
    // Only what changes is sent: "Alt-u has..." first, then "Up has..."
    // over the cells after "Alt-".
    for (const char* word : {"Alt-u", "Up has no use here"}) {
        EXPECT_NE(term.output().find(word), std::string::npos) << word << ": " << term.output();
    }
    term.ui().present();
    EXPECT_EQ(term.row(23).substr(0, 12), "Row 1 of 2  ");
    EXPECT_EQ(term.row(23).find("Alt"), std::string::npos);

    ScopedUi stream("\x1bu", STREAM);
    EXPECT_EQ(stream.ui().readKey(), KEY_ESC);
    EXPECT_EQ(stream.ui().readKey(), 'u');
    EXPECT_EQ(stream.output(), "");
}

// Ctrl-L repaints the whole picture on a terminal; in a stream it is
// dropped. It is never a key.
TEST(UiKeys, CtrlLRepaintsTheWholeScreen) {
    ScopedUi term("\x0cx", TERMINAL);
    term.screen().put(10, 10, "PICTURE");
    term.ui().present();
    term.io().clearOutput();
    EXPECT_EQ(term.ui().readKey(), 'x');
    EXPECT_NE(term.output().find("\x1b[2J"), std::string::npos);
    EXPECT_NE(term.output().find("PICTURE"), std::string::npos);

    ScopedUi stream("\x0cx", STREAM);
    EXPECT_EQ(stream.ui().readKey(), 'x');
    EXPECT_EQ(stream.output(), "");
}

// While the terminal is too small to show the picture, the keys typed are
// dropped, and the notice says so.
TEST(UiKeys, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
    ScopedUi term("", TERMINAL);
    term.io().setSize(70, 20);
    term.io().keys("5\x1b[3~\x1b[15~\x1bx\x1b[21;5~").resize(80, 25).keys("y");
    EXPECT_EQ(term.ui().readKey(), 'y');
    EXPECT_NE(term.output().find("Other keys wait until then"), std::string::npos);
    EXPECT_NE(term.output().find("Esc, F10 or Ctrl-C leaves the program"), std::string::npos);
    EXPECT_EQ(term.output().find("Alt-x"), std::string::npos);
    EXPECT_TRUE(term.io().scriptDone());
    // The end of input still ends the program: Esc, however small.
    term.io().setSize(70, 20);
    EXPECT_EQ(term.ui().readKey(), KEY_ESC);
}

// While the terminal is too small, Esc, F10 and Ctrl-C leave the program
// as the editor does: through the program's end routine, which saves the
// table and ends with the program's status; the notice says the table is
// saved once there is one.
int leaveStatus = 0;
[[noreturn]] void leaveWithStatus() {
    std::_Exit(leaveStatus);
}

TEST(UiKeysDeathTest, TheKeysThatLeaveStillLeaveOnATooSmallTerminal) {
    for (const char* bytes : {"\x1b", "\x1b[21~", "\x03", "\x1b[[A\x1b[1;2A\x1b"}) {
        EXPECT_EXIT(
            {
                ScopedUi term("", TERMINAL);
                term.io().setSize(70, 20);
                term.io().keys("x5").keys(bytes).pause().keys("y");
                leaveStatus = 7;
                setTerminationRoutine(leaveWithStatus);
                term.ui().readKey();
                std::_Exit(1);
            },
            ::testing::ExitedWithCode(7), "")
            << ::testing::PrintToString(std::string(bytes));
    }
    // No routine yet (the first prompt): the program ends with status 0.
    EXPECT_EXIT(
        {
            ScopedUi term("\x1b[21~", TERMINAL);
            term.io().setSize(79, 40);
            term.ui().readKey();
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(UiPresent, TheTooSmallNoticeSaysTheTableIsSavedOnLeaving) {
    EXPECT_EXIT(
        {
            ScopedUi term("", TERMINAL);
            term.io().setSize(60, 10);
            setTerminationRoutine(leaveWithStatus);
            term.ui().present();
            const bool says = term.output().find(
                                  "Esc, F10 or Ctrl-C leaves the program, the "
                                  "table saved") != std::string::npos;
            std::_Exit(says ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
}

// During a command on a terminal, Ctrl-C typed among other keys stops it;
// the keys typed meanwhile are dropped when it ends, up to where typing
// paused. A stream reads nothing meanwhile: its keys are a script.
TEST(UiCommand, CtrlCStopsACommandAndTheKeysTypedMeanwhileAreDropped) {
    ScopedUi term("", TERMINAL);
    // Two pauses: one ends the look during the command, one the drop.
    term.io().keys("ab\x1b[B\x03q").pause().pause().keys("x");
    term.ui().beginCommand();
    // The input is looked at every few milliseconds: asked until it has
    // been (a bound only against a hang).
    for (long i = 0; i < 100000000 && !commandStopRequested(); ++i) {
    }
    EXPECT_TRUE(commandStopRequested());
    EXPECT_TRUE(commandStoppedByUser());
    term.ui().endCommand();
    EXPECT_FALSE(term.ui().stopKeyWasTyped());
    EXPECT_EQ(term.ui().readKey(), 'x');

    ScopedUi stream("\x03x", STREAM);
    stream.ui().beginCommand();
    for (int i = 0; i < 100000; ++i) EXPECT_FALSE(commandStopRequested());
    stream.ui().endCommand();
    EXPECT_EQ(stream.ui().readKey(), KEY_ESC);
    EXPECT_EQ(stream.ui().readKey(), 'x');
}

TEST(UiKeys, GetchGivesTheBytesOfKeysThatHaveOne) {
    struct Case {
        const char* bytes;
        int key;
    };
    const Case cases[] = {
        {"a", 'a'},         {"\x1b", 0x1B},     {"\x03", 0x1B},   {"\r", 0x0D},
        {"\n", 0x0D},       {"\t", 0x09},       {"\x7f", 0x08},   {"\x08", 0x08},
        {"\x1b[A", KEY_UP}, {"\x1bOS", KEY_F4}, {"\x0e", CTRL_N},
    };
    for (const Case& c : cases) {
        ScopedUi term(c.bytes);
        EXPECT_EQ(getch(), c.key) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_TRUE(term.output().empty());  // no echo
    }
}

TEST(UiConsole, StreamGetsTheBytesAsTheyAreAtOnce) {
    ScopedUi term("", STREAM);
    consoleWrite("\x1b[2J\n\tUnable to open 'kyprm.dat'");
    EXPECT_EQ(term.io().writeCount(), 1);
    consoleWrite("\a");
    consoleWrite("");
    EXPECT_EQ(term.output(), "\x1b[2J\n\tUnable to open 'kyprm.dat'\a");
    EXPECT_EQ(term.io().writeCount(), 2);
}

// A console notice waits for its key with the cursor right after the text,
// so the user sees that the program waits; a key read without console text
// before it moves no cursor.
TEST(UiConsole, TerminalWaitsForTheNoticeKeyWithTheCursorAfterTheText) {
    ScopedUi term("xy", TERMINAL);
    consoleWrite("\x1b[2J\n\n\n\tCant open database");
    term.io().clearOutput();
    getch();
    EXPECT_NE(term.output().find("\x1b[4;27H\x1b[?25h"), std::string::npos) << term.output();
    EXPECT_FALSE(term.ui().cursor().visible);
    term.io().clearOutput();
    getch();
    EXPECT_EQ(term.output().find("\x1b[?25h"), std::string::npos) << term.output();
}

TEST(UiConsole, TerminalClearsAndDrawsAtTheConsoleCursor) {
    ScopedUi term("", TERMINAL);
    term.screen().put(5, 0, "editor picture");
    consoleWrite("\x1b[2J\n\tUnable to open 'kyprm.dat'");
    EXPECT_EQ(term.screenText().substr(0, 38), "\n        Unable to open 'kyprm.dat'\n\n\n");
    EXPECT_EQ(term.screenText().find("editor"), std::string::npos);
    // Further text goes on where the last stopped; \r returns to column 0.
    consoleWrite("!\rX\n");
    EXPECT_EQ(term.row(1).substr(0, 36), "X       Unable to open 'kyprm.dat'! ");
    EXPECT_EQ(term.row(2), std::string(80, ' '));
    EXPECT_EQ(term.ui().takeUnreadConsoleText(), "Unable to open 'kyprm.dat'! X");
    EXPECT_EQ(term.ui().takeUnreadConsoleText(), "");
    // Text followed by a key has been seen.
    consoleWrite("\nseen");
    getch();
    EXPECT_EQ(term.ui().takeUnreadConsoleText(), "");
}

TEST(UiConsole, TerminalScrollsPastTheLastRowAndRingsTheBell) {
    ScopedUi term("", TERMINAL);
    std::string text = "\x1b[2J";
    for (int i = 0; i < 27; ++i) text += "line " + std::to_string(i) + "\n";
    consoleWrite(text.c_str());
    EXPECT_EQ(term.row(0).substr(0, 7), "line 3 ");
    EXPECT_EQ(term.row(23).substr(0, 7), "line 26");
    EXPECT_EQ(term.row(24), std::string(80, ' '));
    term.io().clearOutput();
    consoleWrite("\a");
    EXPECT_NE(term.output().find('\a'), std::string::npos);
    EXPECT_EQ(term.row(24), std::string(80, ' '));  // the bell is no character
}

TEST(UiStatus, StreamGetsMarksAsTheyAreAndMessagesAsLines) {
    ScopedUi term("", STREAM);
    term.ui().progress(".");
    term.ui().progress(".");
    term.ui().statusMessage("Table file lsext007 was damaged");
    term.ui().progress(".");
    consoleWrite("done\n");
    term.ui().statusMessage("Saved");
    EXPECT_EQ(term.output(), "..\nTable file lsext007 was damaged\n.done\nSaved\n");
}

// Stream marks are held and written together: before other output, before
// a key is read, when many have come, and when asked at a command's end;
// the bytes and their order are those of one write a mark.
TEST(UiStatus, StreamMarksGoOutTogetherBeforeAnythingElse) {
    ScopedUi term("x", STREAM);
    const auto marks = [&](int count) {
        for (int i = 0; i < count; ++i) term.ui().progress(".");
    };
    marks(300);
    EXPECT_EQ(term.io().writeCount(), 0);
    consoleWrite("text");
    EXPECT_EQ(term.io().output(), std::string(300, '.') + "text");
    EXPECT_EQ(term.io().writeCount(), 2);
    marks(2);
    EXPECT_EQ(term.ui().readKey(), 'x');
    EXPECT_EQ(term.io().output(), std::string(300, '.') + "text..");
    EXPECT_EQ(term.io().writeCount(), 3);
    // A long command still shows its marks as it goes, a few writes in all.
    marks(20000);
    EXPECT_GE(term.io().output().size(), 300 + 4 + 2 + 16384u);
    EXPECT_LE(term.io().writeCount(), 6);
    term.ui().flushProgress();
    EXPECT_EQ(term.io().output(), std::string(300, '.') + "text.." + std::string(20000, '.'));
}

TEST(UiStatus, TerminalShowsInfoMessageAndMarksOnRow23) {
    ScopedUi term("", TERMINAL);
    term.ui().setStatusInfo("Row 1 of 3");
    term.ui().statusMessage("Not a number");
    term.ui().drawStatusLine();
    EXPECT_EQ(term.row(23).substr(0, 25), "Row 1 of 3  Not a number ");
    term.ui().clearStatusMessage();
    for (int i = 0; i < 5; ++i) term.ui().progress(".");
    term.ui().present();  // the last marks show, however fast they came
    EXPECT_EQ(term.row(23).substr(0, 17), "Row 1 of 3 ..... ");
    // A full line of marks starts over.
    for (int i = 0; i < 69 - 5 + 1; ++i) term.ui().progress(".");
    term.ui().present();
    EXPECT_EQ(term.row(23).substr(0, 13), "Row 1 of 3 . ");
    term.ui().clearProgress();
    term.ui().present();
    EXPECT_EQ(term.row(23).substr(0, 12), "Row 1 of 3  ");
}

TEST(UiStatus, ManyMarksOnATerminalAreFewWrites) {
    ScopedUi term("", TERMINAL);
    term.ui().present();
    term.io().clearOutput();
    for (int i = 0; i < 3277; ++i) term.ui().progress(".");
    term.ui().present();
    EXPECT_LT(term.io().writeCount(), 40);
    EXPECT_LT(term.output().size(), 4000u);
}

TEST(UiPresent, ChangesGoOutInOneWrite) {
    ScopedUi term("", TERMINAL);
    term.ui().present();
    term.io().clearOutput();
    term.screen().put(3, 4, "abc");
    term.screen().put(20, 40, "xyz");
    term.ui().present();
    EXPECT_EQ(term.io().writeCount(), 1);
    term.ui().present();
    EXPECT_EQ(term.io().writeCount(), 1);  // nothing changed: nothing written
}

TEST(UiPresent, StreamDrawsNothing) {
    ScopedUi term("", STREAM);
    term.screen().put(3, 4, "abc");
    term.ui().present();
    term.ui().setStatusInfo("Row 1 of 1");
    term.ui().drawStatusLine();
    term.ui().present();
    EXPECT_EQ(term.output(), "");
}

TEST(UiPresent, SmallTerminalGetsAMessageUntilItIsLargeEnough) {
    ScopedUi term("", TERMINAL);
    term.screen().put(0, 0, "PICTURE");
    term.io().setSize(70, 20);
    term.ui().present();
    EXPECT_NE(term.output().find("Please make the terminal at least 80x24 (now 70x20)"),
              std::string::npos);
    EXPECT_EQ(term.output().find("PICTURE"), std::string::npos);
    term.io().clearOutput();
    term.ui().present();
    EXPECT_EQ(term.output(), "");  // the message is not written again and again

    term.io().resize(79, 30).resize(80, 25).keys("x");
    EXPECT_EQ(term.ui().readKey(), 'x');
    EXPECT_NE(term.output().find("(now 79x30)"), std::string::npos);
    std::size_t picture = term.output().find("PICTURE");
    ASSERT_NE(picture, std::string::npos);
    EXPECT_LT(term.output().find("79x30"), picture);
}

TEST(UiPresent, ResizeRepaintsEveryCell) {
    ScopedUi term("", TERMINAL);
    term.screen().put(10, 10, "PICTURE");
    term.ui().present();
    term.io().clearOutput();
    term.io().resize(100, 40).keys("x");
    EXPECT_EQ(term.ui().readKey(), 'x');
    EXPECT_NE(term.output().find("PICTURE"), std::string::npos);
}

// A scripted terminal with job control: counts the stops asked for, and
// can say once that the picture was lost (a stop sent from outside).
class StoppableIo : public testing::ScriptedIo {
public:
    using ScriptedIo::ScriptedIo;
    bool jobControl = true;
    bool lost = false;
    int suspends = 0;
    bool suspend() override {
        ++suspends;
        return jobControl;
    }
    bool takePictureLost() override { return std::exchange(lost, false); }
};

TEST(UiSuspend, CtrlZOnATerminalStopsAndRepaintsTheWholePictureWhenBack) {
    for (bool jobControl : {true, false}) {
        SCOPED_TRACE(jobControl);
        StoppableIo io("", TERMINAL);
        io.jobControl = jobControl;
        Ui ui(io);
        ui.screen().put(10, 10, "PICTURE");
        ui.present();
        io.clearOutput();
        io.keys("\x1a").keys("x");
        EXPECT_EQ(ui.readKey(), 'x');  // the byte itself is no key
        EXPECT_EQ(io.suspends, 1);
        EXPECT_EQ(io.output().find("PICTURE") != std::string::npos, jobControl) << io.output();
    }
}

TEST(UiSuspend, InStreamModeCtrlZIsAnOrdinaryByte) {
    StoppableIo io("\x1a", STREAM);
    Ui ui(io);
    EXPECT_EQ(ui.readKey(), 0x1A);
    EXPECT_EQ(io.suspends, 0);
}

// A stop from outside, even in the middle of a scan, when no key is read.
TEST(UiSuspend, APictureLostIsDrawnAnewAtTheNextPresent) {
    StoppableIo io("", TERMINAL);
    Ui ui(io);
    ui.screen().put(10, 10, "PICTURE");
    ui.present();
    io.clearOutput();
    ui.present();
    EXPECT_EQ(io.output(), "");
    io.lost = true;
    ui.present();
    EXPECT_NE(io.output().find("PICTURE"), std::string::npos);
    io.clearOutput();
    ui.present();
    EXPECT_EQ(io.output(), "");  // once only
}

}  // namespace
}  // namespace kyt
