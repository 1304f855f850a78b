// The query result on paper and in a text file: the printed report read back
// from PDF, its pages, an empty result, the preview and printer dialogs, and
// the text export through its dialog, byte by byte.
#include "common/codepage.h"
#include "common/savewhole.h"
#include "common/startup.h"
#include "common/utext.h"
#include "report/qrpreview.h"
#include "scanner/core/logger.h"
#include "common/systext.h"
#include "tests/scanner/queryfixture.h"
#include "tests/support/filelimit.h"
#include "tests/support/pdftext.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cerrno>

namespace {

// Flag value passed to KavoTelegramAt and VlnxBytes for a telegram a panel reports; kCommand below
// is used for the station commanding a panel, which the report prints with a "---->" arrow.
constexpr uint8_t kEvent = 0x00;
constexpr uint8_t kCommand = 0x10;

// Runs Check on the first dialog of type D that comes up, then closes it.
template <class D>
void OnDialog(std::function<void(D *)> Check)
{
    // The timer has no parent and deletes itself only once a matching dialog is found. It polls
    // every 5 ms because the click that opens the dialog does not return until the dialog closes,
    // so the check must run from inside the dialog's own event loop.
    auto *Timer = new QTimer;
    Timer->setInterval(5);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Check] {
        // The cast yields null for any other modal widget, so unrelated boxes are ignored and
        // polling simply goes on.
        auto *Dlg = dynamic_cast<D *>(QApplication::activeModalWidget());
        if (!Dlg || !Dlg->isVisible())
            return;
        // The timer is stopped before Check runs, so Check runs only once even if it spins the
        // event loop itself.
        Timer->stop();
        Timer->deleteLater();
        Check(Dlg);
        // Queued so reject runs after Check has returned; closing the dialog lets the mouseClick
        // that opened it return to the test.
        QMetaObject::invokeMethod(Dlg, "reject", Qt::QueuedConnection);
    });
    Timer->start();
}

// Fixture for the report page. It uses the window, report, message-box and file-dialog queues of
// QueryWindow and adds helpers that run a query, print to PDF, read PDF text and read files back.
class QueryReport : public QueryWindow {
protected:
    // With a query's result shown: an earlier export lies at Base.TXT, larger
    // than Room; the file system then has room for Room bytes, and the export
    // onto it must fail with its box and keep the earlier file.
    void ExportOntoAFullFileSystem(const QString &Base, rlim_t Room)
    {
        // The export target lies in the test's working folder, and the same name is used for both
        // exports so the second one must overwrite the first.
        const QString Name = Cwd.Path() + u'/' + Base + QStringLiteral(".TXT");
        // Answers the next save dialog with this name; queueing an empty string instead cancels
        // the dialog, as the text export test does.
        Files.Queue(Name);
        QTest::mouseClick(Child<QPushButton>("ExportToText"), Qt::LeftButton);
        // The first export runs with no size limit and must succeed without any box, or the
        // comparison below would be against a file that never existed.
        ASSERT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
        const QByteArray Before = ReadBytes(Name);
        // The earlier file must be larger than Room. Otherwise a rewrite of the same content could
        // fit under the limit and no error would follow.
        ASSERT_GT(Before.size(), qsizetype(Room));
        {
            // The limit of Room bytes holds only inside this block. The reads and folder listing
            // after it run once Full has been destroyed.
            TFileSizeLimit Full(Room);
            ASSERT_TRUE(Full.Ok());
            Files.Queue(Name);
            QTest::mouseClick(Child<QPushButton>("ExportToText"), Qt::LeftButton);
        }
        // Exactly one box: the failed write must not be reported twice, and it must not be
        // followed by a second box.
        ASSERT_EQ(Boxes.Texts().size(), 1);
        // The file system's refusal after the message.
        EXPECT_EQ(Boxes.Texts()[0], U("Ошибка записи в файл: ") + SystemReason(EFBIG));
        EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
        // Byte-for-byte equal to the first export, so a failed export must leave the old content
        // whole and not leave it truncated to Room bytes.
        EXPECT_EQ(ReadBytes(Name), Before);
        // Hidden files are listed too, so a leftover temporary next to Base.TXT, such as one whose
        // name starts with Base, would also fail this check.
        EXPECT_EQ(QDir(Cwd.Path()).entryList({Base + u'*'}, QDir::Files | QDir::Hidden),
                  QStringList{Base + QStringLiteral(".TXT")});
    }
    // Station 5 commands panel 300, panel 12 reports, a faulty telegram.
    void WriteDay()
    {
        // Three telegrams, at 10:05:07, 10:06:00 and 10:07:00 of the query day, all of station 5.
        WriteScanLog(1, Telegrams(KavoTelegramAt(5, kCommand, 300, 0x45, DayAt(10, 5, 7)),
                                  KavoTelegramAt(5, kEvent, 12, 0x60, DayAt(10, 6, 0)), [] {
                                      // The faulty telegram is built from the same frame as the
                                      // panel 12 report, with its last byte altered so that it no
                                      // longer checks.
                                      TFrame B = KavoBytes(5, 0, 12, 0x60);
                                      B.back() ^= 0x5A;
                                      // The damaged frame is parsed and its samples taken out,
                                      // then CreateFromLog rebuilds it at 10:07:00, the time the
                                      // log records for it.
                                      auto T = FrameTelegram(B);
                                      std::vector<TScanSample> S;
                                      for (int I = 0; I < T->Count(); ++I)
                                          S.push_back(T->GetScanSample(I));
                                      return std::unique_ptr<TTelegram>(
                                          TKAVOTlg::CreateFromLog(S.data(), T->Count(), DayAt(10, 7, 0)));
                                  }()));
    }
    // Runs one query on kQueryDay with the errors box checked and the panel filter on only when
    // Panel is given. The ASSERT ends only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    void Query(int H1, int M1, int H2, int M2, const char *Panel = nullptr)
    {
        Show("ExecuteTS");
        SetPeriod(kQueryDay, H1, M1, kQueryDay, H2, M2);
        // The arguments are the station box and number, the panel box and number, and the errors
        // box, in the order SetNumbers takes them in the run tests.
        SetNumbers(false, "", Panel != nullptr, Panel ? Panel : "", true);
        Run();
        ASSERT_EQ(Shown(), QStringLiteral("ReportTS")) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
    }
    // The report printed through "Печать..." into a PDF file.
    QString PrintToPdf()
    {
        // ++FPrints gives print1.pdf, print2.pdf and so on, so a second print in one test never
        // reads back the first file.
        const QString Pdf = Cwd.Path() + QStringLiteral("/print%1.pdf").arg(++FPrints);
        // The report's own printer is switched to PDF output before the click, so that "Печать..."
        // writes a file instead of going to a device.
        QPrinter &P = Rep->Report->Printer();
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setOutputFileName(Pdf);
        QTest::mouseClick(Child<QPushButton>("Print"), Qt::LeftButton);
        return Pdf;
    }
    // Raw keeps the text in content order and suits substring checks; the default layout mode
    // keeps the columns of a row on one line, which the row pattern needs.
    QString Text(const QString &Pdf, bool Raw = false)
    {
        bool Ok = false;
        const QString T = PdfToText(Pdf, Raw, &Ok);
        // A failed conversion is only recorded as a test failure, and whatever text came back is
        // still returned.
        EXPECT_TRUE(Ok) << Pdf.toStdString();
        return T;
    }
    // Static, with a non-fatal check: a missing file gives an empty array, so the comparison that
    // follows fails with the real content.
    static QByteArray ReadBytes(const QString &Name)
    {
        QFile F(Name);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Name.toStdString();
        return F.readAll();
    }
    // Count of prints made so far in this test, used only for the PDF file names.
    int FPrints = 0;
};

TEST_F(QueryReport, PrintedReportHoldsParametersRowsAndTotals)
{
    WriteDay();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Query(10, 0, 10, 30, "300"));
    // Only the 10:05:07 command to panel 300 passes the panel filter; the other two telegrams are
    // about panel 12.
    ASSERT_EQ(W->QueryResults().size(), 1u);
    const TTelegram &T = *W->QueryResults()[0];
    const QString Pdf = PrintToPdf();
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(PdfPageCount(Pdf), 1);
    const QString Raw = Text(Pdf, true);
    const QString Layout = Text(Pdf);
    // Page header, title with the parameter lines, column titles.
    EXPECT_TRUE(Raw.contains(U("Сканер радиоэфира"))) << Raw.toStdString();
    // The page header carries today's date, not the query day.
    EXPECT_TRUE(Raw.contains(SysShortDateText(QDate::currentDate())));
    EXPECT_TRUE(Raw.contains(U("Параметры отчета")));
    const QString Period = U("Выборка на период ") + SysShortDateText(kQueryDay) + QLatin1Char(' ') +
                           SysLongTimeText(QTime(10, 0)) + U(" по ") + SysShortDateText(kQueryDay) +
                           QLatin1Char(' ') + SysLongTimeText(QTime(10, 30));
    EXPECT_TRUE(Raw.contains(Period)) << Raw.toStdString();
    EXPECT_TRUE(Raw.contains(U("Номер ППК 300")));
    // The station filter is off, so its parameter line is missing. Errors are shown, so the line
    // saying they are left out is missing too.
    EXPECT_FALSE(Raw.contains(U("Номер ПЦО")));
    EXPECT_FALSE(Raw.contains(U("без ошибок")));
    EXPECT_TRUE(Raw.contains(QRegularExpression(U("Дата\\s+Время\\s+ПЦО\\s+Напр\\.\\s+ППК\\s+Содержание"))))
        << Raw.toStdString();
    // The detail row: date, time, station, direction, panel, contents.
    const QString Contents = T.GetContents().simplified();
    // An empty Contents would turn the row pattern into one that any row with this date and time
    // matches.
    ASSERT_FALSE(Contents.isEmpty());
    // Date and time are printed with dots, the arrow points right for a command, and only the
    // first 30 characters of the contents are matched, with regex characters escaped.
    const QString RowPattern = QStringLiteral("24\\.01\\.07\\s+10\\.05\\.07\\s+5\\s+---->\\s+300\\s+") +
                               QRegularExpression::escape(Contents.left(30));
    // simplified() folds line breaks and runs of spaces to single spaces, so the pattern's \s+
    // separators match across column gaps.
    EXPECT_TRUE(Layout.simplified().contains(QRegularExpression(RowPattern)))
        << Layout.toStdString() << "\n" << RowPattern.toStdString();
    EXPECT_TRUE(Raw.contains(U("Всего записей: 1")));
    EXPECT_TRUE(Raw.contains(U("Страница 1")));
    EXPECT_FALSE(Raw.contains(U("Страница 2")));
}

TEST_F(QueryReport, LongReportRepeatsHeaderAndFooterOnEveryPage)
{
    // 150 telegrams from 10:00:00, one second apart as the series is read here, so the last is at
    // 10:00:00 plus 149 s, that is 10:02:29.
    WriteScanLog(1, TelegramSeries(150, DayAt(10, 0), 5, 12));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Query(0, 0, 23, 59));
    ASSERT_EQ(W->QueryResults().size(), 150u);
    const QString Pdf = PrintToPdf();
    const int Pages = PdfPageCount(Pdf);
    // At least three pages, so there is at least one page in the middle that has neither the title
    // nor the total.
    ASSERT_GE(Pages, 3);
    // pdftotext separates pages with form feeds. SkipEmptyParts drops the empty piece after the
    // last one, so there is one piece per page.
    const QStringList PageTexts = Text(Pdf, true).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(PageTexts.size(), Pages);
    int Rows = 0;
    for (int I = 0; I < Pages; ++I) {
        SCOPED_TRACE(I + 1);
        const QString &P = PageTexts[I];
        EXPECT_TRUE(P.contains(U("Сканер радиоэфира")));
        EXPECT_TRUE(P.contains(U("Страница ") + QString::number(I + 1)));
        EXPECT_TRUE(P.contains(U("Содержание")));
        // The title on the first page only, the total on the last.
        EXPECT_EQ(P.contains(U("Параметры отчета")), I == 0);
        EXPECT_EQ(P.contains(U("Всего записей: 150")), I == Pages - 1);
        // Each detail row carries the query day's date once, so counting it over all pages counts
        // the rows printed.
        Rows += int(P.count(QStringLiteral("24.01.07")));
    }
    // Every telegram once, in order: the last one is 10:02:29.
    EXPECT_EQ(Rows, 150);
    EXPECT_TRUE(PageTexts.back().contains(QStringLiteral("10.02.29")));
    // The last row is on the last page and not the first, which shows the rows run in time order
    // over the pages.
    EXPECT_FALSE(PageTexts.front().contains(QStringLiteral("10.02.29")));
    // A second run prints the same pages again.
    EXPECT_EQ(PdfPageCount(PrintToPdf()), Pages);
}

TEST_F(QueryReport, LongContentsStayInsideThePage)
{
    // A Lorin6 event with 24 items: its contents run far past the page.
    TFrame Data = {0x01};
    // One leading byte followed by 24 two-byte items, 49 bytes of data in all.
    for (int I = 0; I < 24; ++I) {
        Data.push_back(0x78);
        Data.push_back(0x40);
    }
    std::vector<TScanSample> S;
    // Each framed byte becomes one sample with a zero second field, as the log holds them.
    for (uint8_t X : VlnxBytes(2, kEvent, 7, Data))
        S.push_back(TScanSample{X, 0});
    WriteScanLog(1, Telegrams(TVLNXTlg::CreateFromLog(S.data(), int32_t(S.size()), DayAt(10, 0))));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Query(0, 0, 23, 59));
    // Over 200 characters: far wider than the contents column of one A4 line.
    ASSERT_GT(W->QueryResults()[0]->GetContents().size(), 200);
    // Prepare builds the printout without printing; FreePrintout at the end releases it.
    Rep->Report->Prepare();
    ASSERT_NE(Rep->Report->Printout(), nullptr);
    ASSERT_EQ(Rep->Report->Printout()->PageCount(), 1);
    // At 100 dpi one millimetre is 100 / 25.4 ≈ 3.94 px. So Dark(185, 200) scans pixel columns 728
    // to 786 and Dark(200.5, 210) starts at column 789.
    const double Dpi = 100;
    const QImage Page = Rep->Report->Printout()->RenderPage(0, Dpi);
    // Counts pixels darker than mid-grey over the full page height between two x positions in
    // millimetres; the width bound stops the scan at the page's right edge.
    auto Dark = [&](double X0, double X1) {
        int N = 0;
        const double F = Dpi / 25.4;
        for (int Y = 0; Y < Page.height(); ++Y)
            for (int X = int(X0 * F); X < int(X1 * F) && X < Page.width(); ++X)
                if (qGray(Page.pixel(X, Y)) < 128)
                    ++N;
        return N;
    };
    // Text up to the right margin (200 mm), nothing beyond it.
    EXPECT_GT(Dark(185, 200), 0);
    // Half a millimetre past the margin leaves room for anti-aliasing at the edge of the last
    // glyph, while clipped-off text would still show up as dark pixels.
    EXPECT_EQ(Dark(200.5, 210), 0);
    Rep->Report->FreePrintout();
}

TEST_F(QueryReport, EmptyResultPrintsNoPageButExportsItsFrame)
{
    WriteDay();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Query(14, 0, 15, 0));
    // The window's query ends between 14:00 and 15:00, and all three telegrams fall before it.
    EXPECT_EQ(Child<QLabel>("RecordCnt")->text(), QStringLiteral("0"));
    // An empty result still shows one blank row: seven empty cells joined by six bars.
    EXPECT_EQ(Rows("ReportGrid"), QStringList{QStringLiteral("||||||")});
    const QString Pdf = PrintToPdf();
    // With nothing to print, no PDF file is made at all, and no box explains it.
    EXPECT_FALSE(QFile::exists(Pdf));
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
    // -1 tells "the preview never opened" apart from a preview with 0 pages.
    int PreviewPages = -1;
    // Installed before the click, since the click blocks until the preview dialog closes.
    OnDialog<TQRPreviewDialog>([&](TQRPreviewDialog *D) { PreviewPages = D->Preview()->PageCount(); });
    QTest::mouseClick(Child<QPushButton>("PrintPreview"), Qt::LeftButton);
    EXPECT_EQ(PreviewPages, 0);

    const QString Out = Cwd.Path() + QStringLiteral("/empty.TXT");
    Files.Queue(Out);
    QTest::mouseClick(Child<QPushButton>("ExportToText"), Qt::LeftButton);
    // Lines end in CRLF, so splitting on '\n' leaves '\r' at the end of each piece and an empty
    // piece after the last line feed.
    const QList<QByteArray> Lines = ReadBytes(Out).split('\n');
    // Title, date, "Параметр отчета:", the period, blank, header, dashes,
    // blank, total, and the empty piece after the last line feed.
    ASSERT_EQ(Lines.size(), 10);
    // Even with no rows the header keeps its 66-dash rule, followed by an empty line.
    EXPECT_EQ(Lines[6], QByteArray(66, '-') + "\r");
    EXPECT_EQ(Lines[7], QByteArray("\r"));
    // The total is the count, a space and the word in CP1251, here "0 записей".
    EXPECT_EQ(Lines[8], "0 " + ToCp1251(U("записей")) + "\r");
    EXPECT_TRUE(Lines[9].isEmpty());
}

TEST_F(QueryReport, PreviewShowsThePagesOfTheResult)
{
    WriteScanLog(1, TelegramSeries(150, DayAt(10, 0), 5, 12));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Query(0, 0, 23, 59));
    // Sentinel values; Shown holds the page the preview opens on, counted from 1.
    int Pages = -1;
    int Shown = 0;
    OnDialog<TQRPreviewDialog>([&](TQRPreviewDialog *D) {
        Pages = D->Preview()->PageCount();
        Shown = D->Preview()->PageNumber();
    });
    QTest::mouseClick(Child<QPushButton>("PrintPreview"), Qt::LeftButton);
    // The preview and the printed PDF paginate the same result into the same number of pages.
    EXPECT_EQ(Pages, PdfPageCount(PrintToPdf()));
    EXPECT_GE(Pages, 3);
    EXPECT_EQ(Shown, 1);
    EXPECT_TRUE(Boxes.Texts().isEmpty());
}

TEST_F(QueryReport, PrinterSettingsOpensThePrinterDialogOfTheReport)
{
    WriteDay();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Query(0, 0, 23, 59));
    // Pointer to the printer the printer dialog works on, captured while the dialog is up.
    QPrinter *Seen = nullptr;
    OnDialog<QPrintDialog>([&](QPrintDialog *D) { Seen = D->printer(); });
    QTest::mouseClick(Child<QPushButton>("PrinterSettings"), Qt::LeftButton);
    // The dialog edits the report's own QPrinter, the same object PrintToPdf redirects, so
    // settings made there apply to the next print.
    EXPECT_EQ(Seen, &Rep->Report->Printer());
}

TEST_F(QueryReport, TextExportWritesCp1251Lines)
{
    WriteDay();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Query(10, 0, 10, 30));
    // All three telegrams fall within 10:00–10:30, the faulty one included since errors are shown.
    ASSERT_EQ(W->QueryResults().size(), 3u);

    // Cancelled: no file.
    Files.Queue(QString());
    // The dialog is answered with an empty name, which counts as cancelled.
    QTest::mouseClick(Child<QPushButton>("ExportToText"), Qt::LeftButton);
    // The dialog was asked for once, under the name ExportName.
    ASSERT_EQ(Files.Names(), QStringList{QStringLiteral("ExportName")});
    EXPECT_TRUE(Files.LastWasSave());
    EXPECT_EQ(Files.DefaultSuffix(), QStringLiteral("TXT"));
    EXPECT_EQ(Files.Filters().size(), 2);
    EXPECT_TRUE(Files.Filters()[0].startsWith(U("Текстовые файлы (*.TXT")));
    // A cancelled export leaves no TXT file in the folder.
    EXPECT_EQ(QDir(Cwd.Path()).entryList({QStringLiteral("*.TXT")}, QDir::Files), QStringList());

    // A name without extension gets ".TXT".
    const QDateTime Before = QDateTime::currentDateTime();
    // A name without extension; the export must add ".TXT", the dialog's default suffix.
    Files.Queue(Cwd.Path() + QStringLiteral("/result"));
    QTest::mouseClick(Child<QPushButton>("ExportToText"), Qt::LeftButton);
    // Before and After bracket the export, so the date line written in between matches one of
    // them.
    const QDateTime After = QDateTime::currentDateTime();
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
    const QByteArray Bytes = ReadBytes(Cwd.Path() + QStringLiteral("/result.TXT"));

    const auto &R = W->QueryResults();
    // The expected file is built line by line, each line ending in CRLF.
    QByteArray Want;
    auto Line = [&Want](const QByteArray &B) { Want += B + "\r\n"; };
    // The title is given as raw CP1251 bytes rather than passed through ToCp1251.
    Line(QByteArray::fromHex("d0e5e7f3ebfcf2e0f2fb20eef2f7e5f2e0")); // "Результаты отчета"
    // The date line depends on the clock, so it is cut from the output: from the offset where it
    // must start up to the next CRLF. It is checked on its own at the end.
    const QByteArray DateLine = Bytes.mid(Want.size(), Bytes.indexOf("\r\n", Want.size()) - Want.size());
    Line(DateLine);
    Line(QByteArray::fromHex("cfe0f0e0ece5f2f020eef2f7e5f2e03a")); // "Параметр отчета:"
    // The period line starts with one space, unlike the period text in the printed report.
    Line(ToCp1251(U(" Выборка на период ") + SysShortDateText(kQueryDay) + QLatin1Char(' ') +
                  SysLongTimeText(QTime(10, 0)) + U(" по ") + SysShortDateText(kQueryDay) + QLatin1Char(' ') +
                  SysLongTimeText(QTime(10, 30))));
    Line("");
    // The header is matched exactly as the export writes it, trailing spaces included.
    Line(ToCp1251(U(" Дата     Время    ПЦО Нарп. ППК   Содержание                   ")));
    Line(QByteArray(66, '-'));
    // Row layout: date and time with dots, station, arrow ("---->" for the command, "<----" for
    // the events), panel padded to three characters (300 against " 12"), three spaces, then the
    // CP1251 contents.
    Line("24.01.07 10.05.07    5 ----> 300   " + ToCp1251(R[0]->GetContents()));
    Line("24.01.07 10.06.00    5 <----  12   " + ToCp1251(R[1]->GetContents()));
    // The faulty telegram is exported like any other row; HasError below confirms that R[2] is the
    // faulty one.
    Line("24.01.07 10.07.00    5 <----  12   " + ToCp1251(R[2]->GetContents()));
    Line("");
    Line("3 " + ToCp1251(U("записей")));
    EXPECT_EQ(Bytes, Want);
    EXPECT_TRUE(R[2]->HasError());
    // "Дата " and the moment of the export.
    const QString D = FromCp1251(DateLine);
    // The seconds can tick between Before and After, so either text is accepted; the last form
    // accepts any time on the export date.
    EXPECT_TRUE(D == U("Дата ") + SysDateTimeText(Before) || D == U("Дата ") + SysDateTimeText(After) ||
                D.startsWith(U("Дата ") + SysShortDateText(Before.date())))
        << D.toStdString();
}

TEST_F(QueryReport, ExportThatCannotWriteShowsTheBox)
{
    WriteDay();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Query(0, 0, 23, 59));
    // A name that leads into a folder that does not exist.
    const QString Link = Cwd.Path() + QStringLiteral("/broken.TXT");
    // A symbolic link to a file in a folder that does not exist. Opening it for writing follows
    // the link and fails with ENOENT.
    ASSERT_TRUE(QFile::link(Cwd.Path() + QStringLiteral("/no/such/folder/x.TXT"), Link));
    Files.Queue(Link);
    QTest::mouseClick(Child<QPushButton>("ExportToText"), Qt::LeftButton);
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts()[0], U("Ошибка записи в файл: ") + SystemReason(ENOENT));
    EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
    // The error box has only the OK button.
    EXPECT_EQ(Boxes.Buttons()[0], QStringLiteral("OK"));
}

// An export of a few hundred bytes stays in Qt's write buffer until the
// file is committed.
TEST_F(QueryReport, ShortExportOnAFullFileSystemShowsTheBoxAndKeepsTheOldFile)
{
    // The program runs as its start-up set it up.
    PrepareProcess();
    WriteDay();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Query(0, 0, 23, 59));
    // 100 bytes of room, while the day's three rows make more than that; the helper asserts this
    // before setting the limit.
    ExportOntoAFullFileSystem(QStringLiteral("short"), 100);
}

// 400 telegrams: tens of KB of text, written out while the export goes.
TEST_F(QueryReport, ExportOnAFullFileSystemShowsTheBoxAndKeepsTheOldFile)
{
    PrepareProcess();
    // 400 telegrams make an export far larger than the 4096 bytes of room below, so the write
    // fails part way through the file.
    WriteScanLog(1, TelegramSeries(400, DayAt(10, 0), 5, 12));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(Query(0, 0, 23, 59));
    ASSERT_EQ(W->QueryResults().size(), 400u);
    ExportOntoAFullFileSystem(QStringLiteral("result"), 4096);
}

} // namespace
