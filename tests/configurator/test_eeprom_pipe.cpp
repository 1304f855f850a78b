// The configurator's raw EEPROM image (key S on the EEPROM view page) saved
// onto a named pipe: a pipe that no program reads, or whose reader goes
// away, ends the save at once with the box and the system's reason; the
// window never waits without end and the program goes on.
#include "eep_fixture.h"
#include "common/savewhole.h"
#include "common/startup.h"
#include "common/utext.h"
#include "tests/support/savepipe.h"

namespace {

using namespace pipetest;

class EEPromViewPipe : public TEEPTest {
protected:
    // Debug mode on (Ctrl+E) and the view page entered by its tab.
    void ShowView()
    {
        if (!Form->DebugMode())
            Key(Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(Form->DebugMode());
        ClickTab(TMainForm::pgEEPROM);
        ASSERT_EQ(Form->CurPage(), TMainForm::pgEEPROM);
    }
};

TEST_F(EEPromViewPipe, KeySOntoAPipeShowsTheBoxAtOnce)
{
    // The program runs as its start-up set it up.
    PrepareProcess();
    Start();
    CreateDevice(U("ППК Лорин6"));
    ShowView();
    for (const TPipeCase &C : kCases) {
        SCOPED_TRACE(C.Name);
        const QString Name = DataPath(QStringLiteral("%1.BIN").arg(QLatin1String(C.Name)));
        TPipe Pipe(Name);
        ASSERT_TRUE(Pipe.Made());
        ASSERT_NO_FATAL_FAILURE(Pipe.Prepare(C.Reader));
        Boxes.Files = {Name};
        Boxes.Answers = {mrOk};
        EXPECT_TRUE(Pipe.AnswersWithin(5s, [&] { Key(Qt::Key_S); })) << "the window waited for the pipe";
        EXPECT_EQ(TakeBoxes(), QStringList{U("Ошибка записи: ") + SystemReason(C.Errno)});
        // The window goes on: its page and its configuration are as they were.
        EXPECT_EQ(Form->CurPage(), TMainForm::pgEEPROM);
        EXPECT_NE(Form->Device(), nullptr);
    }
    EXPECT_TRUE(CloseForm());
    EXPECT_TRUE(TakeBoxes().isEmpty());
}

} // namespace
