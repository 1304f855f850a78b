// Panel and station ratings over the scan list, their time windows and
// direction boxes, and the per-number views with their keys.
#include "scanner/nxrscan.h"
#include "common/utext.h"
#include "tests/scanner/scanfixture.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// GUI tests for the TNXRScan rating pages. SetUp builds and exposes a fresh window for each test,
// and the fixture helpers feed it telegrams through TelegramReceived. The tests then check the
// state through the rating grids, the count and number labels, the direction boxes, the time combo
// boxes and the object name of the current Pages tab. Each test's telegrams stay in the window's
// scan list, and the ratings and views are read back from that list.
constexpr uint8_t kEvent = 0x00;
constexpr uint8_t kCommand = 0x10;
// TDateTime counts in days, so one second is 1/86400 and one minute is 1/1440. The tests subtract
// these from Now() to date telegrams in the past.
constexpr double kSecond = 1.0 / 86400;

// Reads the wall clock at the moment of the call, so an offset built on it keeps shrinking in age
// terms while the test runs; ViewFoundNothingThenOneArrives depends on that drift.
TDateTime Now()
{
    return DateTimeFromQt(QDateTime::currentDateTime());
}

class Ratings : public ::testing::Test {
protected:
    // The window must be shown and exposed before clicks and key presses reach it. A fatal assert
    // in SetUp keeps the test body from running.
    void SetUp() override
    {
        W = std::make_unique<TNXRScan>();
        W->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
    }

    // Finds a child by object name. A missing name is reported as a non-fatal failure naming it,
    // and the lookup result is still returned.
    template <class T>
    T *Child(const char *Name)
    {
        T *C = W->findChild<T *>(QString::fromLatin1(Name));
        EXPECT_NE(C, nullptr) << Name;
        return C;
    }
    // Tests tell whether Enter or F3 opened a view by comparing Shown() with the page names.
    void Show(const char *Page) { Child<QTabWidget>("Pages")->setCurrentWidget(Child<QWidget>(Page)); }
    QString Shown() { return Child<QTabWidget>("Pages")->currentWidget()->objectName(); }
    // Rows 1.. of a grid as "a b c" texts.
    QStringList Rows(const char *Grid) { return GridRows(*Child<TGridView>(Grid), QLatin1Char(' ')); }
    // Sends Times identical telegrams from Station about Panel. kEvent telegrams are the ones kept
    // by the "от ППК" box and kCommand telegrams the ones kept by "к ППК".
    void Add(int Station, int Panel, uint8_t Flags = kEvent, int Times = 1)
    {
        for (int I = 0; I < Times; ++I)
            W->TelegramReceived(KavoTelegram(Station, Flags, Panel, 0x60));
    }
    // Same as Add but with an explicit time, so telegrams can fall inside or outside a rating
    // window.
    void AddAt(int Station, int Panel, TDateTime At, uint8_t Flags = kEvent)
    {
        W->TelegramReceived(KavoTelegramAt(Station, Flags, Panel, 0x60, At));
    }

    // Declared before W, so these outlive the window: members are destroyed in reverse order.
    TTempCwd Cwd;
    TBoxAnswerer Boxes;
    std::unique_ptr<TNXRScan> W;
};

// Ranking is by count, descending, with ties broken by number, ascending. Panels 2 and 7 both have
// 3, so 2 comes first. Station 2 has 3+5=8 and station 1 has 3.
TEST_F(Ratings, RankByCountThenByNumber)
{
    Add(1, 7, kEvent, 3);
    Add(2, 2, kEvent, 3);
    Add(2, 300, kEvent, 5);
    EXPECT_EQ(Rows("PPKRatingGrid"), QStringList({"1 300 5", "2 2 3", "3 7 3"}));
    EXPECT_EQ(Rows("PCORatingGrid"), QStringList({"1 2 8", "2 1 3"}));
    auto *G = Child<TGridView>("PPKRatingGrid");
    EXPECT_EQ(G->model()->headerData(0, Qt::Horizontal).toString(), U("№п/п"));
    EXPECT_EQ(G->model()->headerData(1, Qt::Horizontal).toString(), U("ППК"));
    EXPECT_EQ(G->model()->headerData(2, Qt::Horizontal).toString(), U("Количество телеграмм"));
    EXPECT_EQ(Child<TGridView>("PCORatingGrid")->model()->headerData(1, Qt::Horizontal).toString(), U("ПЦО"));
    // Fixed column widths of the panel rating grid.
    EXPECT_EQ(G->columnWidth(0), 50);
    EXPECT_EQ(G->columnWidth(1), 60);
    EXPECT_EQ(G->columnWidth(2), 330);
    // The numbers at the ends of their ranges.
    Add(256, 512, kEvent, 9);
    // Nine telegrams beat panel 300's five and station 2's eight, so both numbers go to the top
    // row.
    EXPECT_EQ(Rows("PPKRatingGrid")[0], QStringLiteral("1 512 9"));
    EXPECT_EQ(Rows("PCORatingGrid")[0], QStringLiteral("1 256 9"));
}

TEST_F(Ratings, FaultyTelegramsAndStatusLinesNeverCount)
{
    // Flipping the low bit of the last byte spoils the frame. It still enters the scan list, as
    // does the status line, giving a Count of 2.
    TFrame Bad = KavoBytes(4, 0, 9, 0x60);
    Bad.back() ^= 1;
    W->TelegramReceived(FrameTelegram(Bad));
    W->AddStatusLine(U("Ошибка связи со сканнером"));
    EXPECT_EQ(W->ScanList().Count(), 2);
    // An empty rating still has the title row plus one row of three empty cells, joined here as
    // two spaces.
    EXPECT_EQ(Rows("PPKRatingGrid"), QStringList({"  "}));
    EXPECT_EQ(Child<TGridView>("PPKRatingGrid")->RowCount(), 2);
    Add(4, 9);
    EXPECT_EQ(Rows("PPKRatingGrid"), QStringList({"1 9 1"}));
    EXPECT_EQ(Rows("PCORatingGrid"), QStringList({"1 4 1"}));
    // Nor in a view.
    Show("RatingPPK");
    // Return on the rating page opens the view of the selected row, here panel 9.
    PressKey(W.get(), Qt::Key_Return);
    ASSERT_EQ(Shown(), QStringLiteral("RatingPPKViewTS"));
    EXPECT_EQ(Child<QLabel>("PPKCount")->text(), QStringLiteral("1"));
    // A faulty telegram arriving while the view is open does not raise its count or add a row.
    W->TelegramReceived(FrameTelegram(Bad));
    EXPECT_EQ(Child<QLabel>("PPKCount")->text(), QStringLiteral("1"));
    EXPECT_EQ(Child<TGridView>("RatingPPKViewGrid")->RowCount(), 2);
}

// Panel 3 gets two commands and panel 5 one event. Both boxes start ticked, so both directions
// count.
TEST_F(Ratings, DirectionBoxesChooseCommandsOrEvents)
{
    Add(1, 3, kCommand, 2);
    Add(1, 5, kEvent, 1);
    EXPECT_EQ(Rows("PPKRatingGrid"), QStringList({"1 3 2", "2 5 1"}));
    Show("RatingPPK");
    auto *From = Child<QCheckBox>("TlgFromPPKRating");
    auto *To = Child<QCheckBox>("TlgToPPKRating");
    EXPECT_EQ(From->text(), U("Телеграммы от ППК"));
    EXPECT_EQ(To->text(), U("Телеграммы к ППК"));
    // With "от ППК" cleared, only commands count, leaving panel 3.
    QTest::mouseClick(From, Qt::LeftButton);
    EXPECT_FALSE(From->isChecked());
    EXPECT_EQ(Rows("PPKRatingGrid"), QStringList({"1 3 2"}));
    // Clearing the other as well ticks "от ППК" again: only events count.
    QTest::mouseClick(To, Qt::LeftButton);
    EXPECT_TRUE(From->isChecked());
    EXPECT_FALSE(To->isChecked());
    EXPECT_EQ(Rows("PPKRatingGrid"), QStringList({"1 5 1"}));
    // The station rating has no direction condition.
    EXPECT_EQ(Rows("PCORatingGrid"), QStringList({"1 1 3"}));
}

// Only items 0, 1 and 4 are checked by text. Item 3 is shown below to reach at least 44 minutes
// back.
TEST_F(Ratings, TimeListLimitsTheRating)
{
    auto *Time = Child<QComboBox>("RatingTimePPK");
    ASSERT_EQ(Time->count(), 5);
    EXPECT_EQ(Time->itemText(0), U("Всегда"));
    EXPECT_EQ(Time->itemText(1), U("15 мин."));
    EXPECT_EQ(Time->itemText(4), U("1 час"));
    EXPECT_EQ(Time->currentIndex(), 0);
    EXPECT_EQ(Child<QComboBox>("RatingTimePCO")->currentIndex(), 0);
    const TDateTime T = Now();
    AddAt(1, 10, T - 14.0 / 1440);        // 14 minutes ago
    AddAt(1, 20, T - 15.0 / 1440 - kSecond); // just over 15 minutes ago
    AddAt(2, 30, T - 44.0 / 1440);
    EXPECT_EQ(Rows("PPKRatingGrid"), QStringList({"1 10 1", "2 20 1", "3 30 1"}));
    // The 15-minute window keeps panel 10 (14 min) and drops panel 20 (15 min 1 s) and panel 30
    // (44 min).
    Time->setCurrentIndex(1);
    EXPECT_EQ(Rows("PPKRatingGrid"), QStringList({"1 10 1"}));
    Time->setCurrentIndex(3);
    EXPECT_EQ(Rows("PPKRatingGrid"), QStringList({"1 10 1", "2 20 1", "3 30 1"}));
    auto *PcoTime = Child<QComboBox>("RatingTimePCO");
    PcoTime->setCurrentIndex(1);
    // Station 1 keeps only panel 10 in 15 minutes. In item 2's window it keeps both of its
    // telegrams, while station 2's, 44 minutes old, stays out.
    EXPECT_EQ(Rows("PCORatingGrid"), QStringList({"1 1 1"}));
    PcoTime->setCurrentIndex(2);
    EXPECT_EQ(Rows("PCORatingGrid"), QStringList({"1 1 2"}));
}

TEST_F(Ratings, WindowWithoutTelegramsShowsTitlesAndOneEmptyRow)
{
    // A telegram two hours old is outside the "1 час" window (item 4) but inside "Всегда".
    AddAt(1, 10, Now() - 2.0 / 24);
    EXPECT_EQ(Child<TGridView>("PPKRatingGrid")->RowCount(), 2);
    EXPECT_EQ(Rows("PPKRatingGrid"), QStringList({"1 10 1"}));
    Child<QComboBox>("RatingTimePPK")->setCurrentIndex(4);
    EXPECT_EQ(Child<TGridView>("PPKRatingGrid")->RowCount(), 2);
    EXPECT_EQ(Rows("PPKRatingGrid"), QStringList({"  "}));
}

TEST_F(Ratings, ViewOfTheEmptyRowDoesNothing)
{
    // With only the empty row, neither Return nor F3 opens a view, and ViewedPPK stays 0.
    Show("RatingPPK");
    PressKey(W.get(), Qt::Key_Return);
    EXPECT_EQ(Shown(), QStringLiteral("RatingPPK"));
    PressKey(W.get(), Qt::Key_F3);
    EXPECT_EQ(Shown(), QStringLiteral("RatingPPK"));
    EXPECT_EQ(W->ViewedPPK(), 0);
    Show("RatingPCO");
    PressKey(W.get(), Qt::Key_F3);
    EXPECT_EQ(Shown(), QStringLiteral("RatingPCO"));
}

TEST_F(Ratings, PanelViewGrowsWhileShown)
{
    // Panel 8 has two telegrams and panel 7 one, so panel 7 sits on grid row 2.
    Add(3, 7);
    Add(3, 8, kEvent, 2);
    Show("RatingPPK");
    // Row 1 is panel 8 (2 telegrams); choose row 2, panel 7.
    Child<TGridView>("PPKRatingGrid")->SetRow(2);
    PressKey(W.get(), Qt::Key_F3);
    ASSERT_EQ(Shown(), QStringLiteral("RatingPPKViewTS"));
    EXPECT_EQ(W->ViewedPPK(), 7);
    EXPECT_EQ(Child<QLabel>("PPKNumber")->text(), QStringLiteral("7"));
    EXPECT_EQ(Child<QLabel>("PPKCount")->text(), QStringLiteral("1"));
    auto *View = Child<TGridView>("RatingPPKViewGrid");
    // Title row plus the one telegram of panel 7.
    EXPECT_EQ(View->RowCount(), 2);
    EXPECT_EQ(View->columnWidth(0), 60);
    EXPECT_EQ(View->columnWidth(6), 3000);
    // Telegrams for panel 7 from other stations, and in the command direction, are added to the
    // open view. Panel 9's telegram is not, so the count goes 1 to 3.
    Add(4, 7);
    Add(3, 9);
    Add(5, 7, kCommand);
    EXPECT_EQ(Child<QLabel>("PPKCount")->text(), QStringLiteral("3"));
    ASSERT_EQ(View->RowCount(), 4);
    const TTelegram &First = *W->ScanList().Get(0);
    // CellText takes column then row. Rows follow arrival order, so row 1 is the first telegram in
    // the scan list: station 3, panel 7.
    EXPECT_EQ(View->Grid()->CellText(0, 1), SysShortDateText(DateTimeToQt(First.Time()).date()));
    EXPECT_EQ(View->Grid()->CellText(1, 1), SysLongTimeText(DateTimeToQt(First.Time()).time()));
    EXPECT_EQ(View->Grid()->CellText(2, 2), QStringLiteral("4"));
    // Row 3 is the command from station 5; its column 3 shows the arrow text and column 4 the
    // panel number.
    EXPECT_EQ(View->Grid()->CellText(3, 3), QStringLiteral(" ---->"));
    EXPECT_EQ(View->Grid()->CellText(4, 3), QStringLiteral("7"));
    EXPECT_EQ(View->Grid()->CellText(5, 2), QStringLiteral("Lorin6"));
    EXPECT_EQ(View->Grid()->CellText(6, 2), U("Контроль связи"));
    // Esc goes back; telegrams of the panel no longer reach the view.
    PressKey(W.get(), Qt::Key_Escape);
    EXPECT_EQ(Shown(), QStringLiteral("RatingPPK"));
    Add(4, 7);
    // After Esc the view no longer follows panel 7.
    EXPECT_EQ(View->RowCount(), 4);
    // The view keeps its rows when the scan page is cleared.
    W->ClearViewClick();
    EXPECT_EQ(View->RowCount(), 4);
    // Clearing empties the rating back to title plus empty row, while the view's rows are left as
    // they were.
    EXPECT_EQ(Child<TGridView>("PPKRatingGrid")->RowCount(), 2);
}

TEST_F(Ratings, ViewFoundNothingThenOneArrives)
{
    // Counted while ranked, out of the 15-minute window a moment later.
    Child<QComboBox>("RatingTimePPK")->setCurrentIndex(1);
    // Put 0.3 s inside the 15-minute window, so it is ranked now, and 400 ms later it is outside
    // the window.
    AddAt(1, 44, Now() - 15.0 / 1440 + 0.3 * kSecond);
    ASSERT_EQ(Rows("PPKRatingGrid"), QStringList({"1 44 1"}));
    QTest::qWait(400);
    Show("RatingPPK");
    // The rating row still shows panel 44, but the view, built from the list with the window
    // applied, finds nothing: a count of 0 and a single empty row.
    PressKey(W.get(), Qt::Key_Return);
    ASSERT_EQ(Shown(), QStringLiteral("RatingPPKViewTS"));
    EXPECT_EQ(Child<QLabel>("PPKCount")->text(), QStringLiteral("0"));
    auto *View = Child<TGridView>("RatingPPKViewGrid");
    EXPECT_EQ(View->RowCount(), 2);
    EXPECT_EQ(View->Grid()->CellText(4, 1), QString());
    Add(2, 44);
    EXPECT_EQ(Child<QLabel>("PPKCount")->text(), QStringLiteral("1"));
    // The new telegram fills the empty row instead of adding one, so RowCount stays 2 and column 4
    // of row 1 shows 44.
    EXPECT_EQ(View->RowCount(), 2);
    EXPECT_EQ(View->Grid()->CellText(4, 1), QStringLiteral("44"));
}

TEST_F(Ratings, StationViewByDoubleClickAndBack)
{
    Add(12, 1);
    Add(12, 2, kCommand);
    Add(13, 3);
    Show("RatingPCO");
    auto *G = Child<TGridView>("PCORatingGrid");
    // Model row 0 is grid row 1, station 12, which has two telegrams in both directions and tops
    // the rating. The click selects the row before the double-click opens it.
    const QRect R = G->visualRect(G->model()->index(0, 1));
    QTest::mouseClick(G->viewport(), Qt::LeftButton, Qt::NoModifier, R.center());
    QTest::mouseDClick(G->viewport(), Qt::LeftButton, Qt::NoModifier, R.center());
    ASSERT_EQ(Shown(), QStringLiteral("RatingPCOViewTS"));
    EXPECT_EQ(W->ViewedPCO(), 12);
    EXPECT_EQ(Child<QLabel>("PCONumber")->text(), QStringLiteral("12"));
    EXPECT_EQ(Child<QLabel>("PCOCount")->text(), QStringLiteral("2"));
    // Only station 12's telegram raises the count; station 14's is ignored.
    Add(12, 9);
    Add(14, 9);
    EXPECT_EQ(Child<QLabel>("PCOCount")->text(), QStringLiteral("3"));
    QTest::mouseClick(Child<QWidget>("CloseRatingPCOView"), Qt::LeftButton);
    EXPECT_EQ(Shown(), QStringLiteral("RatingPCO"));
    // Enter opens it again, rebuilt from the list.
    G->SetRow(1);
    // Reopening rebuilds the view from the scan list, so the telegram that arrived while it was
    // open is counted: 3.
    PressKey(W.get(), Qt::Key_Enter);
    ASSERT_EQ(Shown(), QStringLiteral("RatingPCOViewTS"));
    EXPECT_EQ(Child<QLabel>("PCOCount")->text(), QStringLiteral("3"));
    PressKey(W.get(), Qt::Key_Escape);
    EXPECT_EQ(Shown(), QStringLiteral("RatingPCO"));
}

// A click beside the rows (below the last one, or right of the last column)
// keeps the row the user chose: Enter or F3 then opens that row's number.
TEST_F(Ratings, ClickBesideTheRowsKeepsTheSelection)
{
    // Panels 5, 6, 7 and stations 1, 2, 3 rank in that order.
    Add(1, 5, kEvent, 3);
    Add(2, 6, kEvent, 2);
    Add(3, 7, kEvent, 1);
    struct {
        const char *Page;
        const char *Grid;
        const char *View;
        Qt::Key Key;
        int Number; // of row 2
    } const Cases[] = {
        {"RatingPPK", "PPKRatingGrid", "RatingPPKViewTS", Qt::Key_Return, 6},
        {"RatingPCO", "PCORatingGrid", "RatingPCOViewTS", Qt::Key_F3, 2},
    };
    for (const auto &C : Cases) {
        Show(C.Page);
        auto *G = Child<TGridView>(C.Grid);
        // Title row plus three ranked rows.
        ASSERT_EQ(G->RowCount(), 4) << C.Grid;
        QTest::mouseClick(G->viewport(), Qt::LeftButton, Qt::NoModifier,
                          G->visualRect(G->model()->index(1, 1)).center());
        // Model row 1 corresponds to grid row 2, so Row() is one more than the selection model's
        // row.
        ASSERT_EQ(G->Row(), 2) << C.Grid;
        const QRect Last = G->visualRect(G->model()->index(2, 1));
        // Twenty pixels below the last row and ten pixels past the last column. The asserts below
        // check that both points are inside the viewport yet on no cell.
        const QPoint Below(Last.center().x(), Last.bottom() + 20);
        const QPoint Right(G->columnViewportPosition(2) + G->columnWidth(2) + 10, Last.center().y());
        for (const QPoint &P : {Below, Right}) {
            ASSERT_TRUE(G->viewport()->rect().contains(P)) << C.Grid;
            ASSERT_FALSE(G->indexAt(P).isValid()) << C.Grid;
            QTest::mouseClick(G->viewport(), Qt::LeftButton, Qt::NoModifier, P);
            EXPECT_EQ(G->Row(), 2) << C.Grid;
            EXPECT_TRUE(G->selectionModel()->isRowSelected(1)) << C.Grid;
        }
        PressKey(W.get(), C.Key);
        ASSERT_EQ(Shown(), QString::fromLatin1(C.View));
        // Row 2 holds panel 6 on one page and station 2 on the other.
        EXPECT_EQ(C.View == QStringLiteral("RatingPPKViewTS") ? W->ViewedPPK() : W->ViewedPCO(), C.Number) << C.Grid;
        PressKey(W.get(), Qt::Key_Escape);
        EXPECT_EQ(Shown(), QString::fromLatin1(C.Page));
    }
}

TEST_F(Ratings, SelectedRowSurvivesUpdates)
{
    Add(1, 1, kEvent, 3);
    Add(1, 2, kEvent, 2);
    Add(1, 3, kEvent, 1);
    auto *G = Child<TGridView>("PPKRatingGrid");
    // Row 2 is panel 2, with 2 telegrams.
    G->SetRow(2);
    Add(1, 4, kEvent, 1);
    // Panel 3 reaches 6 and moves to the top, giving the order 3, 1, 2, 4. Row 2 stays selected by
    // position, so it now shows panel 1.
    Add(1, 3, kEvent, 5);
    EXPECT_EQ(G->RowCount(), 5);
    EXPECT_EQ(G->Row(), 2);
    // A shorter rating keeps the row where it can: on its last row.
    G->SetRow(4);
    Child<QComboBox>("RatingTimePPK")->setCurrentIndex(1);
    // The cleared list leaves only the empty row, so the chosen row 4 is clamped to 1.
    W->ClearViewClick();
    EXPECT_EQ(G->RowCount(), 2);
    EXPECT_EQ(G->Row(), 1);
    Add(1, 6);
    Add(1, 7);
    // The row stays at 1 as the rating fills again.
    EXPECT_EQ(G->Row(), 1);
}

} // namespace
