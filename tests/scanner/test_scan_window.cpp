// The scanner main window without a receiver: pages, controls, the view
// filter and its text, the grid's cells, the keys and the close query.
#include "scanner/nxrscan.h"
#include "common/utext.h"
#include "tests/scanner/scanfixture.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh main window and no receiver. Boxes answers every box the window shows and
// records its text, caption and buttons, so the tests can check what the user would have been
// told.
class ScanWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        W = std::make_unique<TNXRScan>();
        W->show();
        // Key presses and clicks need an exposed window. Activation is waited for but not
        // asserted, so a session that never activates the window still runs the tests.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
        W->activateWindow();
        (void)QTest::qWaitForWindowActive(W.get(), 1000);
    }
    void TearDown() override { W.reset(); }

    // Looks a widget up by object name. A missing one records a non-fatal failure naming it and
    // comes back as nullptr, so tests that go on to use it assert on it first.
    template <class T>
    T *Child(const char *Name)
    {
        T *C = W->findChild<T *>(QString::fromLatin1(Name));
        EXPECT_NE(C, nullptr) << Name;
        return C;
    }
    // The page the tab widget shows now, used to follow switches made by F6, Esc and the close
    // button.
    QWidget *Shown() { return Child<QTabWidget>("Pages")->currentWidget(); }
    TGridView *Grid() { return Child<TGridView>("ScanGrid"); }
    // Sets the five filter controls directly, without clicks and without opening the filter page.
    // PassesViewFilter reads them as they stand, so this is enough for the filter tests.
    void SetFilter(bool Master, const char *MasterText, bool Client, const char *ClientText, bool Errors)
    {
        Child<QCheckBox>("FilterMaster")->setChecked(Master);
        Child<QLineEdit>("MasterNumber")->setText(U(MasterText));
        Child<QCheckBox>("FilterClient")->setChecked(Client);
        Child<QLineEdit>("ClientNumber")->setText(U(ClientText));
        Child<QCheckBox>("FilterErrors")->setChecked(Errors);
    }

    // Declared before W, so the working directory and the box answerer exist before the window is
    // built and outlive it.
    TTempCwd Cwd;
    TBoxAnswerer Boxes;
    std::unique_ptr<TNXRScan> W;
};

// Walks the pages in tab order, then the idle scan page's controls. It checks that only the first
// four pages have a visible tab, that ScanTS is current and that the filter edits start disabled
// and frameless.
TEST_F(ScanWindow, StartsWithItsPagesAndControlsAsDesigned)
{
    EXPECT_EQ(W->windowTitle(), U("Сканер радиоэфира версия 2.03"));
    EXPECT_EQ(W->objectName(), QStringLiteral("NXRScan"));
    EXPECT_EQ(W->minimumSize(), W->maximumSize()); // not resizable
    auto *Pages = Child<QTabWidget>("Pages");
    ASSERT_NE(Pages, nullptr);
    EXPECT_EQ(Pages->tabPosition(), QTabWidget::South);
    struct {
        const char *Name;
        const char *Caption;
        bool Visible;
    } const Expected[] = {
        {"ScanTS", "Сканирование", true},      {"RatingPPK", "Рейтинг ППК", true},
        {"RatingPCO", "Рейтинг ПЦО", true},    {"ExecuteTS", "Обработка", true},
        {"ReportTS", "Отчет", false},          {"ParamsTS", "Фильтр", false},
        {"RatingPPKViewTS", "", false},        {"RatingPCOViewTS", "", false},
    };
    // Eight pages: four with tabs, two reached only by buttons or keys, and two unnamed view
    // pages.
    ASSERT_EQ(Pages->count(), 8);
    for (int I = 0; I < 8; ++I) {
        EXPECT_EQ(Pages->widget(I)->objectName(), QString::fromLatin1(Expected[I].Name));
        EXPECT_EQ(Pages->tabText(I), U(Expected[I].Caption));
        EXPECT_EQ(Pages->isTabVisible(I), Expected[I].Visible) << Expected[I].Name;
    }
    EXPECT_EQ(Shown()->objectName(), QStringLiteral("ScanTS"));
    EXPECT_EQ(W->Mode(), kModeIdle);

    auto *State = Child<QLabel>("ScanState");
    EXPECT_EQ(State->text(), U("Остановлен"));
    EXPECT_EQ(State->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(State->font().bold());
    auto *Port = Child<QComboBox>("COMPort");
    // Eight fixed choices COM1 to COM8, with COM1 selected at start.
    ASSERT_EQ(Port->count(), 8);
    EXPECT_EQ(Port->itemText(0), QStringLiteral("COM1"));
    EXPECT_EQ(Port->itemText(7), QStringLiteral("COM8"));
    EXPECT_EQ(Port->currentIndex(), 0);
    EXPECT_EQ(Child<QPushButton>("ScanMode")->text(), U("Начать сканирование (F5)"));
    for (const char *Name : {"ScanBegin", "WorkTime", "DiskFree"})
        EXPECT_EQ(Child<QLabel>(Name)->text(), QStringLiteral(" ")) << Name;
    EXPECT_EQ(Child<QPushButton>("ClearView")->text(), U("Очистить (F4)"));
    EXPECT_EQ(Child<QPushButton>("Filter")->text(), U("Фильтр (F6)"));
    EXPECT_TRUE(Child<QLineEdit>("FilterString")->isReadOnly());
    EXPECT_EQ(Child<QLineEdit>("FilterString")->text(), U("Отсутствует"));
    EXPECT_NE(Child<QLabel>("Progress"), nullptr);
    EXPECT_TRUE(Child<QCheckBox>("FilterErrors")->isChecked());
    EXPECT_EQ(Child<QCheckBox>("FilterErrors")->text(), U("Показывать телеграммы с ошибками"));
    EXPECT_EQ(Child<QPushButton>("CloseButton")->text(), U("Закрыть"));
    for (const char *Name : {"MasterNumber", "ClientNumber"}) {
        auto *E = Child<QLineEdit>(Name);
        EXPECT_FALSE(E->isEnabled()) << Name;
        EXPECT_FALSE(E->hasFrame()) << Name;
    }
}

// RowCount counts the title row too. An empty grid therefore has 2 rows, and its model has 1 blank
// row, which ScanCellText shows as row 1.
TEST_F(ScanWindow, GridsHaveTheirColumnsAndAnEmptyRow)
{
    TGridView *G = Grid();
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(G->RowCount(), 2);
    EXPECT_EQ(G->model()->rowCount(), 1);
    EXPECT_EQ(G->model()->columnCount(), 7);
    EXPECT_EQ(G->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(G->verticalHeader()->isVisible());
    EXPECT_EQ(G->verticalHeader()->defaultSectionSize(), 18);
    const char *Titles[] = {"Дата", "Время", "ПЦО", "Напр.", "ППК", "Тип", "Содержание"};
    // Column widths as percentages of kGridWidth, so column 0 gets a tenth of it. The contents
    // column gets 500, five times the grid width, which is the same factor the report grid's
    // column 6 is checked against.
    const int Percent[] = {10, 8, 5, 5, 5, 6, 500};
    for (int C = 0; C < 7; ++C) {
        EXPECT_EQ(G->model()->headerData(C, Qt::Horizontal).toString(), U(Titles[C]));
        EXPECT_EQ(W->ScanCellText(C, 0), U(Titles[C]));
        // Integer division, so the expected width truncates the same way the window's own sizing
        // must.
        EXPECT_EQ(G->columnWidth(C), TNXRScan::kGridWidth * Percent[C] / 100) << C;
        // The empty second row of an empty grid.
        EXPECT_EQ(W->ScanCellText(C, 1), QString()) << C;
    }
    EXPECT_EQ(G->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    auto *Report = Child<TGridView>("ReportGrid");
    ASSERT_NE(Report, nullptr);
    EXPECT_EQ(Report->columnWidth(6), TNXRScan::kGridWidth * 5);
    EXPECT_EQ(Report->verticalHeader()->defaultSectionSize(), 16);
}

// Each case sets the filter page and closes it, then reads the summary. A part is named only when
// its box is checked and its edit reads as a number. "abc" and " 7" are left out, "$1F" reads as
// 31, and an unchecked box ignores its edit (fifth case). "Без ошибок" appears only when errors
// are hidden.
TEST_F(ScanWindow, FilterTextNamesTheActiveParts)
{
    struct {
        bool Master;
        const char *MasterText;
        bool Client;
        const char *ClientText;
        bool Errors;
        const char *Text;
    } const Cases[] = {
        {false, "", false, "", true, "Отсутствует"},
        {true, "5", true, "12", false, "ПЦО: 5, ППК: 12, Без ошибок"},
        {true, "abc", false, "", true, "Отсутствует"},
        {true, "abc", true, "12", true, "ППК: 12"},
        {false, "5", false, "12", false, "Без ошибок"},
        {true, "$1F", false, "", true, "ПЦО: 31"},
        {false, "", true, " 7", true, "Отсутствует"},
    };
    // F6 must land on ParamsTS, and the close button must bring back ScanTS, before the summary is
    // read.
    for (const auto &C : Cases) {
        PressKey(W.get(), Qt::Key_F6);
        ASSERT_EQ(Shown()->objectName(), QStringLiteral("ParamsTS"));
        SetFilter(C.Master, C.MasterText, C.Client, C.ClientText, C.Errors);
        QTest::mouseClick(Child<QPushButton>("CloseButton"), Qt::LeftButton);
        EXPECT_EQ(Shown()->objectName(), QStringLiteral("ScanTS"));
        EXPECT_EQ(Child<QLineEdit>("FilterString")->text(), U(C.Text)) << C.Text;
    }
}

// An enabled edit takes the Base colour and a disabled one takes the Button colour.
TEST_F(ScanWindow, FilterEditsFollowTheirBoxes)
{
    auto *Box = Child<QCheckBox>("FilterMaster");
    auto *Edit = Child<QLineEdit>("MasterNumber");
    const QColor Face = W->palette().color(QPalette::Button);
    const QColor Window = W->palette().color(QPalette::Base);
    // If the two colours were equal, the colour checks below would pass whatever the edit's state.
    ASSERT_NE(Face, Window);
    EXPECT_EQ(Edit->palette().color(QPalette::Base), Face);
    // The filter page is opened so the mouse clicks reach a shown check box.
    W->FilterClick();
    QTest::mouseClick(Box, Qt::LeftButton);
    EXPECT_TRUE(Edit->isEnabled());
    EXPECT_EQ(Edit->palette().color(QPalette::Base), Window);
    QTest::mouseClick(Box, Qt::LeftButton);
    EXPECT_FALSE(Edit->isEnabled());
    EXPECT_EQ(Edit->palette().color(QPalette::Base), Face);
    QTest::mouseClick(Child<QCheckBox>("FilterClient"), Qt::LeftButton);
    EXPECT_TRUE(Child<QLineEdit>("ClientNumber")->isEnabled());
}

// Decides one telegram at a time from the current controls. Status lines pass every setting, while
// frames are judged on master, client and error flag.
TEST_F(ScanWindow, ViewFilterDecidesPerTelegram)
{
    const auto Panel12 = KavoTelegram(5, 0, 12, 0x60);
    const auto Panel13 = KavoTelegram(5, 0, 13, 0x60);
    auto BadBytes = KavoBytes(5, 0, 12, 0x60);
    // Flipping one bit of the last byte makes a frame that decodes with an error; the next line
    // checks that it did.
    BadBytes.back() ^= 1;
    const auto Bad12 = FrameTelegram(BadBytes);
    ASSERT_TRUE(Bad12->HasError());
    const auto Status = TMessageTlg::CreateMessage(U("Ошибка связи со сканнером"));

    SetFilter(false, "", false, "", true);
    EXPECT_TRUE(W->PassesViewFilter(*Panel13));
    EXPECT_TRUE(W->PassesViewFilter(*Bad12));
    SetFilter(false, "", true, "12", true);
    EXPECT_TRUE(W->PassesViewFilter(*Panel12));
    EXPECT_FALSE(W->PassesViewFilter(*Panel13));
    EXPECT_TRUE(W->PassesViewFilter(*Status));
    SetFilter(false, "", true, "12", false);
    EXPECT_FALSE(W->PassesViewFilter(*Bad12));
    EXPECT_TRUE(W->PassesViewFilter(*Status));
    // An unreadable master number rejects every frame, although the summary text simply leaves
    // that part out.
    SetFilter(true, "abc", false, "", true);
    EXPECT_FALSE(W->PassesViewFilter(*Panel12));
    EXPECT_TRUE(W->PassesViewFilter(*Status));
    SetFilter(true, "5", true, "12", true);
    EXPECT_TRUE(W->PassesViewFilter(*Panel12));
    SetFilter(true, "6", true, "12", true);
    EXPECT_FALSE(W->PassesViewFilter(*Panel12));
    // The edits are read afresh for every telegram, whatever the filter text.
    EXPECT_EQ(Child<QLineEdit>("FilterString")->text(), U("Отсутствует"));
}

// Two frames and a status line fill rows 1 to 3 in the order received, and row 4 lies past the
// list and reads empty.
TEST_F(ScanWindow, TelegramsShowTheirCellTextsAndClearEmptiesTheGrid)
{
    W->TelegramReceived(KavoTelegram(5, 0x10, 300, 0x45)); // command
    W->TelegramReceived(KavoTelegram(1, 0x00, 1, 0x60));   // event
    W->AddStatusLine(U("Ошибка связи со сканнером"));
    TGridView *G = Grid();
    EXPECT_EQ(G->RowCount(), 4);
    EXPECT_EQ(W->ScanList().Count(), 3);
    const TTelegram &T = *W->ScanList().Get(0);
    // Date and time cells come from the telegram's own time, shown in local formats with no zone.
    const QDateTime At = DateTimeToQt(T.Time());
    EXPECT_EQ(W->ScanCellText(0, 1), SysShortDateText(At.date()));
    EXPECT_EQ(W->ScanCellText(1, 1), SysLongTimeText(At.time()));
    EXPECT_FALSE(W->ScanCellText(1, 1).contains(QStringLiteral("UTC")));
    EXPECT_EQ(W->ScanCellText(2, 1), QStringLiteral("5"));
    EXPECT_EQ(W->ScanCellText(3, 1), QStringLiteral(" ---->"));
    EXPECT_EQ(W->ScanCellText(4, 1), QStringLiteral("300"));
    EXPECT_EQ(W->ScanCellText(5, 1), QString());
    EXPECT_EQ(W->ScanCellText(6, 1), U("Подтв.взят.гр.5"));
    EXPECT_EQ(W->ScanCellText(3, 2), QStringLiteral(" <----"));
    EXPECT_EQ(W->ScanCellText(5, 2), QStringLiteral("Lorin6"));
    EXPECT_EQ(W->ScanCellText(6, 2), U("Контроль связи"));
    // A status line leaves the four telegram columns empty and puts its text, with a trailing
    // space, in the contents column.
    for (int C = 2; C <= 5; ++C)
        EXPECT_EQ(W->ScanCellText(C, 3), QString()) << C;
    EXPECT_EQ(W->ScanCellText(6, 3), U("Ошибка связи со сканнером "));
    EXPECT_EQ(W->ScanCellText(6, 4), QString());
    // What the view shows is what the cells say.
    EXPECT_EQ(G->model()->index(0, 6).data().toString(), U("Подтв.взят.гр.5"));

    // F4 on the scan page empties the list, and the grid goes back to its title row plus one blank
    // row.
    PressKey(W.get(), Qt::Key_F4);
    EXPECT_EQ(W->ScanList().Count(), 0);
    EXPECT_EQ(G->RowCount(), 2);
    EXPECT_EQ(W->ScanCellText(6, 1), QString());
}

TEST_F(ScanWindow, StatusTimerTexts)
{
    // 49 h 30 min: two days, then the time of day of 1 h 30 min.
    const qint64 Ms = (49LL * 60 + 30) * 60 * 1000;
    // (49 h 30 min) = 2 whole days plus 1:30, so the text is "2сут. " followed by the time 1:30.
    EXPECT_EQ(TNXRScan::WorkTimeText(Ms), QStringLiteral("2") + U("сут. ") + SysLongTimeText(QTime(1, 30)));
    // Under a day there is no day prefix, and exactly 24 h gives "1сут. " with 0:00.
    EXPECT_EQ(TNXRScan::WorkTimeText(23LL * 3600 * 1000 + 59 * 60 * 1000), SysLongTimeText(QTime(23, 59)));
    EXPECT_EQ(TNXRScan::WorkTimeText(24LL * 3600 * 1000), QStringLiteral("1") + U("сут. ") + SysLongTimeText(QTime(0, 0)));

    W->UpdateInfoTimer();
    EXPECT_TRUE(Child<QLabel>("DiskFree")->text().endsWith(QStringLiteral(" M")));
    // On an empty grid the selected blank row counts as row 1 of 1.
    EXPECT_EQ(Child<QLabel>("Progress")->text(), QStringLiteral("1/1"));
    for (int I = 0; I < 3; ++I)
        W->TelegramReceived(KavoTelegram(1, 0, 1 + I, 0x60));
    // With three telegrams, selecting grid row 2 gives "2/3", the selected row over the list
    // count.
    Grid()->SetRow(2);
    W->UpdateInfoTimer();
    EXPECT_EQ(Child<QLabel>("Progress")->text(), QStringLiteral("2/3"));
}

// A click below the last row keeps the selected row, and the progress
// counter with it.
TEST_F(ScanWindow, ClickBelowTheRowsKeepsTheProgressRow)
{
    for (int I = 0; I < 3; ++I)
        W->TelegramReceived(KavoTelegram(1, 0, 1 + I, 0x60));
    auto *G = Grid();
    // Clicking model row 1 selects grid row 2, because Row() counts the title row.
    QTest::mouseClick(G->viewport(), Qt::LeftButton, Qt::NoModifier, G->visualRect(G->model()->index(1, 2)).center());
    ASSERT_EQ(G->Row(), 2);
    const QRect Last = G->visualRect(G->model()->index(2, 2));
    const QPoint Below(Last.center().x(), Last.bottom() + 20);
    // The point must fall inside the viewport, so the click lands on empty grid area rather than
    // outside it.
    ASSERT_TRUE(G->viewport()->rect().contains(Below));
    QTest::mouseClick(G->viewport(), Qt::LeftButton, Qt::NoModifier, Below);
    EXPECT_EQ(G->Row(), 2);
    W->UpdateInfoTimer();
    EXPECT_EQ(Child<QLabel>("Progress")->text(), QStringLiteral("2/3"));
}

TEST_F(ScanWindow, KeysWorkOnTheirPagesOnly)
{
    W->TelegramReceived(KavoTelegram(1, 0, 1, 0x60));
    // F6 opens the filter page, Esc there is its "Закрыть".
    PressKey(W.get(), Qt::Key_F6);
    EXPECT_EQ(Shown()->objectName(), QStringLiteral("ParamsTS"));
    // F4 is a key of the scan page only.
    PressKey(W.get(), Qt::Key_F4);
    EXPECT_EQ(W->ScanList().Count(), 1);
    PressKey(W.get(), Qt::Key_Escape);
    EXPECT_EQ(Shown()->objectName(), QStringLiteral("ScanTS"));
    // F2 puts the focus on the grid.
    Child<QPushButton>("ScanMode")->setFocus();
    PressKey(W.get(), Qt::Key_F2);
    EXPECT_EQ(QApplication::focusWidget(), Grid());
    PressKey(W.get(), Qt::Key_F4);
    EXPECT_EQ(W->ScanList().Count(), 0);
    EXPECT_TRUE(Boxes.Texts().isEmpty());
}

TEST_F(ScanWindow, CtrlTabVisitsOnlyPagesWithATab)
{
    auto *Pages = Child<QTabWidget>("Pages");
    QStringList Seen;
    // Five Ctrl+Tab presses visit the four visible pages and wrap from ExecuteTS to ScanTS,
    // skipping the pages whose tabs are hidden.
    for (int I = 0; I < 5; ++I) {
        PressKey(W.get(), Qt::Key_Tab, Qt::ControlModifier);
        Seen << Pages->currentWidget()->objectName();
    }
    EXPECT_EQ(Seen, QStringList({"RatingPPK", "RatingPCO", "ExecuteTS", "ScanTS", "RatingPPK"}));
    // Ctrl+Shift+Backtab steps back from RatingPPK to ScanTS.
    PressKey(W.get(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Pages->currentWidget()->objectName(), QStringLiteral("ScanTS"));
}

TEST_F(ScanWindow, EscClosesOnlyWhenIdleAndAsks)
{
    // Answered "Нет": the window stays.
    Boxes.Queue(U("Нет"));
    PressKey(W.get(), Qt::Key_Escape);
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts()[0], U("Выйти из программы?"));
    // The recorded buttons are sorted and joined with "|", so their order on the box does not
    // matter.
    QStringList Expected{U("Да"), U("Нет"), U("Отмена")};
    Expected.sort();
    EXPECT_EQ(Boxes.Buttons()[0], Expected.join(QLatin1Char('|')));
    EXPECT_EQ(Boxes.Captions()[0], U("Информация"));
    EXPECT_TRUE(W->isVisible());
    Boxes.Queue(U("Отмена"));
    // "Отмена" refuses the close just as "Нет" does.
    EXPECT_FALSE(W->close());
    // After a query Esc does nothing.
    Boxes.Clear();
    // In query mode Esc shows no box and closes nothing.
    W->SetMode(kModeQuery);
    PressKey(W.get(), Qt::Key_Escape);
    EXPECT_TRUE(Boxes.Texts().isEmpty());
    EXPECT_TRUE(W->isVisible());
    // Idle after a query ("Остановлен"): closing asks; "Да" closes.
    Boxes.Queue(U("Да"));
    // A close in that mode still asks, and the queued "Да" lets it through and hides the window.
    EXPECT_TRUE(W->close());
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts()[0], U("Выйти из программы?"));
    EXPECT_FALSE(W->isVisible());
}

} // namespace
