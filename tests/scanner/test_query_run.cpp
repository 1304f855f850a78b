// Queries from the processing page: period, station, panel and error filter
// over several logs, the parameter controls and quick dates, the refusals,
// the 2000 limit, a stop, a reading error, and the report page with its keys.
#include "scanner/core/logger.h"
#include "common/systext.h"
#include "common/utext.h"
#include "tests/scanner/queryfixture.h"
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Flag values passed to KavoTelegramAt, as in the report tests: kEvent for a panel's report,
// kCommand for a station commanding a panel.
constexpr uint8_t kEvent = 0x00;
constexpr uint8_t kCommand = 0x10;

// A well-formed KAVO telegram at Time. The fourth value is the same for every telegram made here.
std::unique_ptr<TTelegram> Tlg(int Station, uint8_t Flags, int Panel, TDateTime Time)
{
    return KavoTelegramAt(Station, Flags, Panel, 0x60, Time);
}

// A telegram whose frame has its last byte altered, so it no longer checks. The damaged bytes go
// straight to CreateFromLog as samples with a zero second field, as a log would hold them.
std::unique_ptr<TTelegram> BadTlg(int Station, int Panel, TDateTime Time)
{
    TFrame B = KavoBytes(Station, 0, Panel, 0x60);
    B.back() ^= 0x5A;
    std::vector<TScanSample> S;
    for (uint8_t X : B)
        S.push_back(TScanSample{X, 0});
    return TKAVOTlg::CreateFromLog(S.data(), int32_t(S.size()), Time);
}

class QueryRun : public QueryWindow {
protected:
    // Three logs of one day:
    //   L1 10:00:00 5->300 command, 10:05:07 5/12 event, 10:10:00 5/12 faulty
    //   L2 11:00:00 6/12, 12:30:00.000 5/12, 12:30:05 5/12
    //   L3 13:00:00 5/300
    void WriteDay()
    {
        // L1, L2 and L3 keep the names WriteScanLog returns, in case a test needs to change a log
        // by name.
        L1 = WriteScanLog(1, Telegrams(Tlg(5, kCommand, 300, DayAt(10, 0)), Tlg(5, kEvent, 12, DayAt(10, 5, 7)),
                                       BadTlg(5, 12, DayAt(10, 10))));
        L2 = WriteScanLog(2, Telegrams(Tlg(6, kEvent, 12, DayAt(11, 0)), Tlg(5, kEvent, 12, DayAt(12, 30)),
                                       Tlg(5, kEvent, 12, DayAt(12, 30, 5))));
        L3 = WriteScanLog(3, Telegrams(Tlg(5, kEvent, 300, DayAt(13, 0))));
    }
    // Times of the result, as "hh:mm:ss.zzz".
    QStringList ResultTimes()
    {
        QStringList R;
        // Times are converted to Qt time and include milliseconds, so 12:30:00.000 and
        // 12:30:05.000 are told apart.
        for (const auto &T : W->QueryResults())
            R << DateTimeToQt(T->Time()).time().toString(QStringLiteral("hh:mm:ss.zzz"));
        return R;
    }
    void CloseReport() { QTest::mouseClick(Child<QPushButton>("CloseReport"), Qt::LeftButton); }
    // True only when the parameter group and both log buttons are enabled: the state the window
    // must return to after a stop or an error.
    bool ControlsEnabled()
    {
        return Child<QGroupBox>("ReportParams")->isEnabled() && Child<QPushButton>("AddLog")->isEnabled() &&
               Child<QPushButton>("RemoveLog")->isEnabled();
    }

    QString L1, L2, L3;
};

TEST_F(QueryRun, PeriodStationPanelAndErrorFiltersOverSeveralLogs)
{
    WriteDay();
    ASSERT_NO_FATAL_FAILURE(Open());
    // Open connects all three logs written to the working folder.
    ASSERT_EQ(W->LogReaders().size(), 3u);
    Show("ExecuteTS");
    // Station and Panel are the values the query must store, with -1 meaning that filter is off.
    // Examples: panel 12 alone drops 10:00 and 13:00 (panel 300); station 5 with panel 12 and no
    // errors also drops the faulty 10:10 and the 11:00 one of station 6; with the panel box off,
    // its "12" is ignored and Panel stays -1.
    struct {
        int H1, M1, H2, M2;
        bool UseMaster;
        const char *Master;
        bool UseClient;
        const char *Client;
        bool Errors;
        QStringList Times;
        int32_t Station, Panel;
    } const Cases[] = {
        {0, 0, 23, 59, false, "", false, "", true,
         {"10:00:00.000", "10:05:07.000", "10:10:00.000", "11:00:00.000", "12:30:00.000", "12:30:05.000",
          "13:00:00.000"},
         -1, -1},
        // Both bounds at 12:30: that very moment only.
        {12, 30, 12, 30, false, "", false, "", true, {"12:30:00.000"}, -1, -1},
        // The end bound belongs to the period.
        {10, 0, 11, 0, false, "", false, "", true, {"10:00:00.000", "10:05:07.000", "10:10:00.000", "11:00:00.000"},
         -1, -1},
        {0, 0, 23, 59, false, "", true, "12", true,
         {"10:05:07.000", "10:10:00.000", "11:00:00.000", "12:30:00.000", "12:30:05.000"}, -1, 12},
        {0, 0, 23, 59, true, "5", true, "12", false, {"10:05:07.000", "12:30:00.000", "12:30:05.000"}, 5, 12},
        {0, 0, 23, 59, true, "5", false, "12", true,
         {"10:00:00.000", "10:05:07.000", "10:10:00.000", "12:30:00.000", "12:30:05.000", "13:00:00.000"}, 5, -1},
        // Numbers that do not convert switch their filter off.
        {10, 0, 11, 0, true, "abc", true, "12x", true,
         {"10:00:00.000", "10:05:07.000", "10:10:00.000", "11:00:00.000"}, -1, -1},
        // Nothing in the period.
        {14, 0, 23, 59, false, "", false, "", true, {}, -1, -1},
    };
    for (const auto &C : Cases) {
        // The expected times name each case in failure output.
        SCOPED_TRACE(C.Times.join(QLatin1Char(' ')).toStdString());
        SetPeriod(kQueryDay, C.H1, C.M1, kQueryDay, C.H2, C.M2);
        SetNumbers(C.UseMaster, C.Master, C.UseClient, C.Client, C.Errors);
        Run();
        EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
        EXPECT_EQ(Shown(), QStringLiteral("ReportTS"));
        EXPECT_EQ(W->Mode(), kModeQuery);
        EXPECT_EQ(ResultTimes(), C.Times);
        // The parameters are kept with the result, as the report prints them.
        const TReportParams &P = W->ReportParamsOfQuery();
        EXPECT_DOUBLE_EQ(P.ReportBegin, DayAt(C.H1, C.M1));
        EXPECT_DOUBLE_EQ(P.ReportEnd, DayAt(C.H2, C.M2));
        EXPECT_EQ(P.ReportStation, C.Station);
        EXPECT_EQ(P.ReportPanel, C.Panel);
        EXPECT_EQ(P.ReportShowErrors, C.Errors);
        EXPECT_EQ(Child<QLabel>("RecordCnt")->text(), QString::number(C.Times.size()));
        auto *Grid = Child<TGridView>("ReportGrid");
        // One header row plus one row per result, but at least two rows, so 7 results give 8 and
        // an empty result gives 2.
        EXPECT_EQ(Grid->RowCount(), std::max<int>(2, int(C.Times.size()) + 1));
        // Rows as the scan grid shows telegrams.
        const QStringList R = Rows("ReportGrid");
        for (int I = 0; I < int(C.Times.size()); ++I) {
            const TTelegram &T = *W->QueryResults()[size_t(I)];
            QStringList Cells;
            for (int Col = 0; Col < kTelegramColumns; ++Col) {
                Cells << TelegramCellText(T, Col);
                // Row I + 1, because row 0 of the report grid is the header.
                EXPECT_EQ(W->ReportCellText(Col, I + 1), TelegramCellText(T, Col));
            }
            EXPECT_EQ(R[I], Cells.join(QLatin1Char('|')));
        }
        if (C.Times.isEmpty()) {
            EXPECT_EQ(R, QStringList{QStringLiteral("||||||")});
        }
        // Closing the report returns to the parameter page, but the window stays in query mode.
        CloseReport();
        EXPECT_EQ(Shown(), QStringLiteral("ExecuteTS"));
        EXPECT_EQ(W->Mode(), kModeQuery);
    }
    // The first result row in detail: station 5 commands panel 300.
    SetPeriod(kQueryDay, 10, 0, kQueryDay, 10, 0);
    SetNumbers(false, "", false, "", true);
    // Both bounds at 10:00 select only the command from station 5 to panel 300.
    Run();
    // Seven cells: date, time, station, the arrow with a leading space, panel, an empty cell, and
    // the contents.
    EXPECT_EQ(Rows("ReportGrid"),
              QStringList{SysShortDateText(kQueryDay) + QLatin1Char('|') + SysLongTimeText(QTime(10, 0)) +
                          U("|5| ---->|300||") + W->QueryResults()[0]->GetContents()});
}

TEST_F(QueryRun, PageControlsAsDesigned)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Show("ExecuteTS");
    EXPECT_EQ(Child<QGroupBox>("GroupBox1")->title(), U("Подключенные журналы"));
    EXPECT_EQ(Child<QGroupBox>("ReportParams")->title(), U("Параметры отчета"));
    EXPECT_EQ(Child<QPushButton>("AddLog")->text(), U("Добавить..."));
    EXPECT_EQ(Child<QPushButton>("RemoveLog")->text(), U("Удалить"));
    EXPECT_EQ(Child<QPushButton>("RunQuery")->text(), U("Выполнить"));
    EXPECT_EQ(Child<QPushButton>("QuickSelBegin")->text(), QStringLiteral("..."));
    EXPECT_EQ(Child<QPushButton>("QuickSelEnd")->text(), QStringLiteral("..."));
    EXPECT_EQ(Child<QCheckBox>("rUseMaster")->text(), U("Номер ПЦО"));
    EXPECT_EQ(Child<QCheckBox>("rUseClient")->text(), U("Номер ППК"));
    EXPECT_EQ(Child<QCheckBox>("rShowErrors")->text(), U("Показывать телеграммы с ошибками"));
    EXPECT_TRUE(Child<QCheckBox>("rShowErrors")->isChecked());
    EXPECT_FALSE(Child<QProgressBar>("ReportState")->isVisible());
    EXPECT_EQ(Child<QSpinBox>("rHoursBegin")->maximum(), 23);
    EXPECT_EQ(Child<QSpinBox>("rMinEnd")->maximum(), 59);
    EXPECT_TRUE(Child<QDateEdit>("rDateBegin")->calendarPopup());
    // The report page.
    EXPECT_EQ(Child<QPushButton>("PrinterSettings")->text(), U("Настройки принтера ..."));
    EXPECT_EQ(Child<QPushButton>("Print")->text(), U("Печать..."));
    EXPECT_EQ(Child<QPushButton>("PrintPreview")->text(), U("Предварительный просмотр"));
    EXPECT_EQ(Child<QPushButton>("ExportToText")->text(), U("Запись в текстовый файл..."));
    EXPECT_EQ(Child<QPushButton>("CloseReport")->text(), U("Закрыть"));
    auto *Grid = Child<TGridView>("ReportGrid");
    EXPECT_EQ(Grid->verticalHeader()->defaultSectionSize(), 16);
    // Integer arithmetic: column 0 is a tenth of kGridWidth, rounded down, and column 6 is five
    // times kGridWidth.
    EXPECT_EQ(Grid->columnWidth(0), TNXRScan::kGridWidth * 10 / 100);
    EXPECT_EQ(Grid->columnWidth(6), TNXRScan::kGridWidth * 5);
}

TEST_F(QueryRun, NumberEditsFollowTheirBoxes)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Show("ExecuteTS");
    // Face and Base are the window's button and text-field colours; a disabled number edit is
    // painted with the button colour.
    const QColor Face = W->palette().color(QPalette::Active, QPalette::Button);
    const QColor Base = W->palette().color(QPalette::Active, QPalette::Base);
    for (const char *Pair : {"rUseMaster:rMasterNumber", "rUseClient:rClientNumber"}) {
        const QStringList N = QString::fromLatin1(Pair).split(QLatin1Char(':'));
        auto *Box = W->findChild<QCheckBox *>(N[0]);
        auto *Edit = W->findChild<QLineEdit *>(N[1]);
        ASSERT_TRUE(Box && Edit);
        EXPECT_FALSE(Edit->isEnabled());
        EXPECT_FALSE(Edit->hasFrame());
        EXPECT_EQ(Edit->palette().color(QPalette::Base), Face);
        // The click lands near the box's left edge at mid-height, so it toggles the box itself.
        QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(4, Box->height() / 2));
        EXPECT_TRUE(Edit->isEnabled()) << Pair;
        EXPECT_EQ(Edit->palette().color(QPalette::Base), Base);
        // Typing into the enabled edit does not change its state; only the box enables or disables
        // it.
        QTest::keyClicks(Edit, QStringLiteral("12"));
        EXPECT_TRUE(Edit->isEnabled());
        // Unchecking the box disables the edit again and restores the button colour, even with
        // text in it.
        QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(4, Box->height() / 2));
        EXPECT_FALSE(Edit->isEnabled());
        EXPECT_EQ(Edit->palette().color(QPalette::Base), Face);
    }
}

TEST_F(QueryRun, QuickDatesFillOneBound)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Show("ExecuteTS");
    struct {
        const char *Button;
        const char *Item;
        int Quick;
        const char *Date, *Hours, *Min;
    } const Cases[] = {
        {"QuickSelBegin", "Сейчас", qdNow, "rDateBegin", "rHoursBegin", "rMinBegin"},
        {"QuickSelBegin", "4 часа назад", qdFourHoursAgo, "rDateBegin", "rHoursBegin", "rMinBegin"},
        {"QuickSelEnd", "1 час назад", qdHourAgo, "rDateEnd", "rHoursEnd", "rMinEnd"},
        {"QuickSelBegin", "Вчера", qdYesterday, "rDateBegin", "rHoursBegin", "rMinBegin"},
        {"QuickSelEnd", "Позавчера", qdDayBefore, "rDateEnd", "rHoursEnd", "rMinEnd"},
        {"QuickSelBegin", "Неделю назад", qdWeekAgo, "rDateBegin", "rHoursBegin", "rMinBegin"},
        {"QuickSelEnd", "Месяц назад", qdMonthAgo, "rDateEnd", "rHoursEnd", "rMinEnd"},
    };
    auto *Menu = Child<QMenu>("SelDate");
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Item);
        // The other bound keeps what it shows.
        const bool Begin = QByteArray(C.Button) == "QuickSelBegin";
        auto *Other = Child<QSpinBox>(Begin ? "rMinEnd" : "rMinBegin");
        // 17 is set beforehand so any change to the other bound shows up.
        Other->setValue(17);
        auto *B = Child<QPushButton>(C.Button);
        QTest::mouseClick(B, Qt::LeftButton);
        // The menu opens asynchronously after the click, so the test waits up to 2000 ms for it.
        ASSERT_TRUE(WaitUntil([&] { return Menu->isVisible(); }, 2000));
        // Both buttons share one menu, and its Tag property tells which bound to fill: 0 for
        // begin, 1 for end.
        EXPECT_EQ(Menu->property("Tag").toInt(), Begin ? 0 : 1);
        EXPECT_EQ(Menu->actions().size(), kQuickDateCount);
        QAction *Item = nullptr;
        for (QAction *A : Menu->actions())
            if (A->text() == U(C.Item))
                Item = A;
        ASSERT_NE(Item, nullptr);
        // The expected moment is computed before and after the trigger, so a minute rolling over
        // in between still matches one of them.
        const TWallMoment Before = QuickDateMoment(C.Quick, WallMoment(QDateTime::currentDateTime()));
        Item->trigger();
        // Triggering an action in code does not close the popup, so it is hidden by hand before
        // the next case.
        Menu->hide();
        const TWallMoment After = QuickDateMoment(C.Quick, WallMoment(QDateTime::currentDateTime()));
        const QDate D = Child<QDateEdit>(C.Date)->date();
        const int H = Child<QSpinBox>(C.Hours)->value();
        const int M = Child<QSpinBox>(C.Min)->value();
        auto Same = [&](const TWallMoment &X) {
            return D == X.Date && H == X.Time.hour() && M == X.Time.minute();
        };
        EXPECT_TRUE(Same(Before) || Same(After))
            << D.toString().toStdString() << " " << H << ":" << M << " vs " << Before.Date.toString().toStdString()
            << " " << Before.Time.toString().toStdString();
        EXPECT_EQ(Other->value(), 17);
    }
}

TEST_F(QueryRun, NoConnectedLogIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Show("ExecuteTS");
    // With no connected log, the query is refused at once.
    Run();
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts()[0], U("Отсутствуют подключенные журналы "));
    EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
    EXPECT_EQ(Boxes.Buttons()[0], QStringLiteral("OK"));
    EXPECT_EQ(Shown(), QStringLiteral("ExecuteTS"));
    // A refused query leaves the window idle, and the progress bar never appears.
    EXPECT_EQ(W->Mode(), kModeIdle);
    EXPECT_FALSE(Child<QProgressBar>("ReportState")->isVisible());
}

TEST_F(QueryRun, OverlappingLogsAreRefusedAndThePreviousResultStays)
{
    // Log A covers 10:00 to 10:10.
    const QString A = WriteScanLog(1, Telegrams(Tlg(1, kEvent, 1, DayAt(10, 0)), Tlg(1, kEvent, 1, DayAt(10, 10))));
    ASSERT_NO_FATAL_FAILURE(Open());
    Show("ExecuteTS");
    SetPeriod(kQueryDay, 0, 0, kQueryDay, 23, 59);
    Run();
    // The first query succeeds and its result is kept for comparison.
    ASSERT_EQ(W->QueryResults().size(), 2u);
    const TTelegram *First = W->QueryResults()[0].get();
    CloseReport();

    // The second log begins at the very moment the first ends.
    const QString B = WriteScanLog(2, Telegrams(Tlg(1, kEvent, 1, DayAt(10, 10)), Tlg(1, kEvent, 1, DayAt(11, 0))));
    // Log B is added directly, as connecting a log would add it.
    W->AddLogReader(std::make_unique<TLogReader>(B));
    ASSERT_EQ(W->LogReaders().size(), 2u);
    Run();
    ASSERT_EQ(Boxes.Texts().size(), 1);
    // The message names both logs, each on its own line, with "\n\r" between the parts.
    EXPECT_EQ(Boxes.Texts()[0], U("Журналы\n\r") + A + QStringLiteral("\n\r") + B + U("\n\rперекраваются по времени."));
    EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
    EXPECT_EQ(Shown(), QStringLiteral("ExecuteTS"));
    ASSERT_EQ(W->QueryResults().size(), 2u);
    // The same object as before: a refused query leaves the previous result untouched.
    EXPECT_EQ(W->QueryResults()[0].get(), First);
}

TEST_F(QueryRun, MoreThan2000FoundKeepsTheFirst2000)
{
    // 1500 + 1000 = 2500 telegrams match, and only the first 2000 are kept.
    WriteScanLog(1, TelegramSeries(1500, DayAt(10, 0)));
    WriteScanLog(2, TelegramSeries(1000, DayAt(11, 0)));
    ASSERT_NO_FATAL_FAILURE(Open());
    Show("ExecuteTS");
    SetPeriod(kQueryDay, 0, 0, kQueryDay, 23, 59);
    Run();
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts()[0], U("Слишком много записей. Объем выборки ограничивается первыми 2000 записями"));
    EXPECT_EQ(Boxes.Captions()[0], U("Информация"));
    EXPECT_EQ(Boxes.Buttons()[0], QStringLiteral("OK"));
    ASSERT_EQ(W->QueryResults().size(), 2000u);
    // The 2000 kept are all 1500 of log 1 and 500 of log 2, so the last is at 11:00 plus 499
    // seconds; the time counts in days, hence the division by 86400.
    EXPECT_DOUBLE_EQ(W->QueryResults().back()->Time(), DayAt(11, 0) + 499 / 86400.0);
    EXPECT_EQ(Shown(), QStringLiteral("ReportTS"));
    EXPECT_EQ(Child<QLabel>("RecordCnt")->text(), QStringLiteral("2000"));
    // 2001 rows: the header plus 2000 results.
    EXPECT_EQ(Child<TGridView>("ReportGrid")->RowCount(), 2001);
    EXPECT_EQ(Child<QPushButton>("RunQuery")->text(), U("Выполнить"));
}

TEST_F(QueryRun, StopKeepsWhatWasFoundSoFar)
{
    // 3000 + 3000 telegrams give the progress bar a maximum of 6000.
    WriteScanLog(1, TelegramSeries(3000, DayAt(10, 0)));
    WriteScanLog(2, TelegramSeries(3000, DayAt(11, 0)));
    ASSERT_NO_FATAL_FAILURE(Open());
    Show("ExecuteTS");
    SetPeriod(kQueryDay, 0, 0, kQueryDay, 23, 59);
    // While the query reads, the window takes events: the state is looked
    // at and the same button stops it.
    bool Seen = false, Disabled = false, GaugeShown = false;
    QString Caption;
    int Maximum = 0;
    // A zero-delay timer fires only when the running query first looks at events, so the lambda
    // sees the window mid-query.
    QTimer::singleShot(0, W.get(), [&] {
        Seen = W->QueryRunning();
        Disabled = !Child<QGroupBox>("ReportParams")->isEnabled() && !Child<QPushButton>("AddLog")->isEnabled() &&
                   !Child<QPushButton>("RemoveLog")->isEnabled();
        GaugeShown = Child<QProgressBar>("ReportState")->isVisible();
        Maximum = Child<QProgressBar>("ReportState")->maximum();
        Caption = Child<QPushButton>("RunQuery")->text();
        // The same button, now captioned for stopping, ends the query from within its own reading
        // loop.
        QTest::mouseClick(Child<QPushButton>("RunQuery"), Qt::LeftButton);
    });
    Run();
    EXPECT_TRUE(Seen);
    EXPECT_TRUE(Disabled);
    EXPECT_TRUE(GaugeShown);
    EXPECT_EQ(Maximum, 6000);
    EXPECT_EQ(Caption, U("Остановить"));
    // Step 60: the first look at events comes after 60 telegrams.
    EXPECT_EQ(W->QueryResults().size(), 60u);
    EXPECT_EQ(Shown(), QStringLiteral("ReportTS"));
    EXPECT_EQ(Child<QLabel>("RecordCnt")->text(), QStringLiteral("60"));
    EXPECT_FALSE(W->QueryRunning());
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_EQ(Child<QPushButton>("RunQuery")->text(), U("Выполнить"));
    EXPECT_FALSE(Child<QProgressBar>("ReportState")->isVisible());
    EXPECT_TRUE(Boxes.Texts().isEmpty());

    // The next query reads everything again.
    CloseReport();
    SetPeriod(kQueryDay, 11, 0, kQueryDay, 11, 10);
    Run();
    // The query reads everything again: 11:00:00 to 11:10:00 inclusive at one-second steps is 601
    // telegrams.
    EXPECT_EQ(W->QueryResults().size(), 601u);
}

TEST_F(QueryRun, ALogConnectedWhileTheQueryReadsWaitsForTheNextQuery)
{
    const QString A = WriteScanLog(1, TelegramSeries(1000, DayAt(10, 0)));
    const QString B = WriteScanLog(2, TelegramSeries(1000, DayAt(11, 0)));
    // As a scan that stops during the query hands over its log.
    const QString C = WriteScanLog(3, TelegramSeries(5, DayAt(9, 0)));
    // Renamed so Open does not connect it; it appears only when added during the query.
    ASSERT_TRUE(QFile::rename(C, C + QStringLiteral(".later")));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(W->LogReaders().size(), 2u);
    Show("ExecuteTS");
    SetPeriod(kQueryDay, 0, 0, kQueryDay, 23, 59);
    bool Added = false;
    QTimer::singleShot(0, W.get(), [&] {
        Added = W->QueryRunning();
        // A log reader added while the query runs.
        W->AddLogReader(std::make_unique<TLogReader>(C + QStringLiteral(".later")));
    });
    Run();
    ASSERT_TRUE(Added);
    // The reading went on over the logs it started with.
    EXPECT_EQ(W->QueryResults().size(), 2000u);
    EXPECT_TRUE(Boxes.Texts().isEmpty());
    ASSERT_EQ(W->LogReaders().size(), 3u);
    // C is listed first, before A and B: the connected logs are kept in order of their times.
    EXPECT_EQ(W->LogReaders()[0]->FileName(), C + QStringLiteral(".later"));
    EXPECT_EQ(W->LogReaders()[1]->FileName(), A);
    EXPECT_EQ(W->LogReaders()[2]->FileName(), B);
    // The next query reads it first; 2005 found, the limit keeps 2000.
    CloseReport();
    Run();
    ASSERT_EQ(W->QueryResults().size(), 2000u);
    // The next query includes C, so 5 + 2000 = 2005 match, and the 2000 kept start at C's 9:00
    // telegram.
    EXPECT_DOUBLE_EQ(W->QueryResults()[0]->Time(), DayAt(9, 0));
    // The one box is the 2000-limit message.
    EXPECT_EQ(Boxes.Texts().size(), 1);
}

TEST_F(QueryRun, ClosingTheWindowStopsTheReading)
{
    WriteScanLog(1, TelegramSeries(3000, DayAt(10, 0)));
    ASSERT_NO_FATAL_FAILURE(Open());
    Show("ExecuteTS");
    SetPeriod(kQueryDay, 0, 0, kQueryDay, 23, 59);
    // Answers the exit question with "Да", so the window really closes.
    Boxes.Queue(U("Да"));
    // Closing during the query must stop the reading.
    QTimer::singleShot(0, W.get(), [&] { W->close(); });
    Run();
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts()[0], U("Выйти из программы?"));
    EXPECT_FALSE(W->isVisible());
    // Step 30: stopped at the first look at events.
    EXPECT_EQ(W->QueryResults().size(), 30u);
    EXPECT_FALSE(W->QueryRunning());
}

TEST_F(QueryRun, ReadingErrorShowsItsMessageAndRestoresTheControls)
{
    WriteScanLog(1, TelegramSeries(3, DayAt(10, 0)));
    const QString B = WriteScanLog(2, TelegramSeries(3, DayAt(11, 0)));
    ASSERT_NO_FATAL_FAILURE(Open());
    Show("ExecuteTS");
    // 1000 bytes claimed where 52 are left.
    ASSERT_NO_FATAL_FAILURE(SpoilSecondRecord(B));
    SetPeriod(kQueryDay, 0, 0, kQueryDay, 23, 59);
    Run();
    ASSERT_EQ(Boxes.Texts().size(), 1);
    // The log's name, not the record check that failed.
    EXPECT_EQ(Boxes.Texts()[0], U("Ошибка открытия журнала \n\r") + B);
    EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
    EXPECT_EQ(Shown(), QStringLiteral("ExecuteTS"));
    EXPECT_EQ(W->Mode(), kModeIdle);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_FALSE(W->QueryRunning());
    EXPECT_EQ(Child<QPushButton>("RunQuery")->text(), U("Выполнить"));
    // After a reading error the progress bar is left visible, unlike after a stop.
    EXPECT_TRUE(Child<QProgressBar>("ReportState")->isVisible());
    // The result keeps what was read before the error: the three telegrams of log 1 and the first
    // one of log B, four in all.
    EXPECT_EQ(W->QueryResults().size(), 4u);
}

// Another program rewrites a connected log in place ("cat other.log >"),
// or renames another file over it: the query names the file in the box of
// a log that cannot be read, and shows no report of what it read.
TEST_F(QueryRun, ALogRewrittenAfterConnectingIsNamedAndNoReportShown)
{
    enum class TWhen { Before, WhileReading };
    struct TCase {
        const char *Name;
        TWhen When;
        // Renamed over it rather than written into it.
        bool Replaced;
    };
    // Each case writes the logs anew in its own temporary folder and ends by destroying the window
    // and report, so the next case's Open starts fresh.
    const TCase Cases[] = {
        {"rewritten between connecting and querying", TWhen::Before, false},
        // At the query's first look at events: more than one block of the
        // log is still to be read (its first 64 KiB are).
        {"rewritten while the query reads", TWhen::WhileReading, false},
        {"replaced between connecting and querying", TWhen::Before, true},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TTempCwd Here;
        const QString A = WriteScanLog(1, TelegramSeries(3000, DayAt(10, 0)));
        // Log A must be over 64 KiB, so that a rewrite at the first look at events still finds
        // blocks of it unread.
        ASSERT_GT(QFileInfo(A).size(), 64 * 1024);
        WriteScanLog(2, TelegramSeries(25, DayAt(11, 0)));
        // The replacement log uses station 9 and panel 9, so its telegrams cannot pass the panel 1
        // filter below.
        const QString Other = WriteScanLog(3, TelegramSeries(4000, DayAt(12, 0), 9, 9));
        const QString OtherName = Here.Path() + QStringLiteral("/other.log");
        ASSERT_TRUE(QFile::rename(Other, OtherName));
        auto Rewrite = [&] {
            if (C.Replaced) {
                // POSIX rename replaces A in one step, where QFile::rename refuses a target that
                // exists.
                ASSERT_EQ(::rename(QFile::encodeName(OtherName).constData(), QFile::encodeName(A).constData()), 0);
                return;
            }
            // Truncating A and writing the other log into it keeps the same file under the same
            // name, but with new content.
            QFile In(OtherName);
            ASSERT_TRUE(In.open(QIODevice::ReadOnly));
            QFile Out(A);
            ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(Out.write(In.readAll()), In.size());
        };
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_EQ(W->LogReaders().size(), 2u);
        Show("ExecuteTS");
        // The last 600 of the first log and the second: below the limit.
        SetPeriod(kQueryDay, 10, 40, kQueryDay, 23, 59);
        // The panel filter "1" keeps the telegrams of A and the second log and excludes the other
        // log's panel 9.
        SetNumbers(false, "", true, "1", true);
        // A result of an earlier query.
        Run();
        // From 10:40:00 to A's last telegram at 10:49:59 is 600 telegrams, plus the second log's
        // 25, giving 625.
        ASSERT_EQ(W->QueryResults().size(), 625u);
        const TTelegram *Earlier = W->QueryResults()[0].get();
        CloseReport();
        // The mode before the failing query, which the failed query must leave unchanged.
        const int ModeBefore = W->Mode();
        // Clears the boxes of the earlier query, so the count below sees only this query's box.
        Boxes.Clear();

        if (C.When == TWhen::WhileReading) {
            QTimer::singleShot(0, W.get(), [&] { Rewrite(); });
        } else {
            ASSERT_NO_FATAL_FAILURE(Rewrite());
        }
        Run();
        ASSERT_EQ(Boxes.Texts().size(), 1);
        EXPECT_EQ(Boxes.Texts()[0], U("Ошибка открытия журнала \n\r") + A);
        EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
        EXPECT_EQ(Boxes.Buttons()[0], QStringLiteral("OK"));
        EXPECT_EQ(Shown(), QStringLiteral("ExecuteTS"));
        EXPECT_EQ(W->Mode(), ModeBefore);
        EXPECT_TRUE(ControlsEnabled());
        EXPECT_FALSE(W->QueryRunning());
        EXPECT_EQ(Child<QPushButton>("RunQuery")->text(), U("Выполнить"));
        if (!C.Replaced) {
            // Read to the length it had when connected, then ended like any
            // reading error; none of the other log's telegrams.
            EXPECT_TRUE(Child<QProgressBar>("ReportState")->isVisible());
            // Fewer than 600 read, and all of them carry panel 1, so nothing came from the other
            // log's content.
            EXPECT_LT(W->QueryResults().size(), 600u);
            for (const auto &T : W->QueryResults())
                EXPECT_EQ(T->GetClient(), 1);
        } else {
            // Refused before anything was read, like overlapping logs.
            EXPECT_FALSE(Child<QProgressBar>("ReportState")->isVisible());
            ASSERT_EQ(W->QueryResults().size(), 625u);
            EXPECT_EQ(W->QueryResults()[0].get(), Earlier);
        }
        // The window and report are destroyed before the case's temporary folder goes away.
        W.reset();
        Rep.reset();
    }
}

// Another scanner in the same folder goes on writing a log this window
// connected at its start: the query reads it as it was connected, with no
// box, and the list keeps its times.
TEST_F(QueryRun, ALogAnotherScannerAppendsToIsQueriedAsConnected)
{
    // A holds 30 telegrams from 10:00, and B holds 20 from 11:00, the last at 11:00:19.
    const QString A = WriteScanLog(1, TelegramSeries(30, DayAt(10, 0)));
    const QString B = WriteScanLog(2, TelegramSeries(20, DayAt(11, 0)));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(W->LogReaders().size(), 2u);
    const QStringList ListBefore = Rows("LogList");
    // As the other scanner's log writer adds its records: at the end of the
    // file, one write each, while this window keeps the file open.
    const QString More = WriteScanLog(3, TelegramSeries(15, DayAt(11, 30)));
    QByteArray Records;
    {
        QFile F(More);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        // From the fifth byte on, the file is a run of records that are appended below in 27-byte
        // writes.
        Records = F.readAll().mid(4);
    }
    // The third log is removed, so that only its records, appended to B, remain.
    ASSERT_TRUE(QFile::remove(More));
    {
        // O_APPEND writes each record at the current end of B, as another writer adding to the
        // file would.
        const int Fd = ::open(QFile::encodeName(B).constData(), O_WRONLY | O_APPEND);
        ASSERT_GE(Fd, 0);
        for (qsizetype I = 0; I < Records.size(); I += 27)
            ASSERT_EQ(::write(Fd, Records.constData() + I, 27), 27);
        ::close(Fd);
    }
    Show("ExecuteTS");
    SetPeriod(kQueryDay, 0, 0, kQueryDay, 23, 59);
    Run();
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << qPrintable(Boxes.Texts().join(u'|'));
    EXPECT_EQ(Shown(), QStringLiteral("ReportTS"));
    // 30 + 20 = 50: the 15 appended records (at 11:30) are not read, since B is read as it was
    // connected.
    ASSERT_EQ(W->QueryResults().size(), 50u);
    EXPECT_EQ(Child<QLabel>("RecordCnt")->text(), QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(W->QueryResults().back()->Time(), DayAt(11, 0, 19));
    // The log list still shows B's times as they were when it was connected.
    EXPECT_EQ(Rows("LogList"), ListBefore);
    // And again, after more has been added.
    {
        const int Fd = ::open(QFile::encodeName(B).constData(), O_WRONLY | O_APPEND);
        ASSERT_GE(Fd, 0);
        // One more record appended; the next query still finds 50.
        ASSERT_EQ(::write(Fd, Records.constData(), 27), 27);
        ::close(Fd);
    }
    CloseReport();
    Run();
    EXPECT_TRUE(Boxes.Texts().isEmpty());
    EXPECT_EQ(W->QueryResults().size(), 50u);
}

TEST_F(QueryRun, EnterRunsTheQueryAndEscClosesTheReport)
{
    WriteDay();
    ASSERT_NO_FATAL_FAILURE(Open());
    Show("ExecuteTS");
    SetPeriod(kQueryDay, 0, 0, kQueryDay, 23, 59);
    Child<QDateEdit>("rDateEnd")->setFocus();
    // Return with a date edit focused runs the query, like the run button.
    PressKey(W.get(), Qt::Key_Return);
    EXPECT_EQ(Shown(), QStringLiteral("ReportTS"));
    // All seven telegrams of the day.
    EXPECT_EQ(W->QueryResults().size(), 7u);
    PressKey(W.get(), Qt::Key_Escape);
    EXPECT_EQ(Shown(), QStringLiteral("ExecuteTS"));
    // Esc after a query does not close the window from the scan page.
    Show("ScanTS");
    // On the scan page, Esc asks nothing and leaves the window open.
    PressKey(W.get(), Qt::Key_Escape);
    EXPECT_TRUE(Boxes.Texts().isEmpty());
    EXPECT_TRUE(W->isVisible());

    // Enter on a focused button of the page presses that button.
    Show("ExecuteTS");
    Child<QPushButton>("AddLog")->setFocus();
    Files.Queue(QString());
    // Enter on the focused AddLog button opens its file dialog under the name OpenLog, which the
    // queued empty name cancels.
    PressKey(W.get(), Qt::Key_Enter);
    EXPECT_EQ(Files.Names(), QStringList{QStringLiteral("OpenLog")});
    EXPECT_EQ(Shown(), QStringLiteral("ExecuteTS"));
}

} // namespace
