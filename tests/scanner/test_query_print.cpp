// Printing the query result through the report page's buttons when the
// printer is not what the report expects: a print that cannot start, one
// that cannot be written completely, and a printer set up for the other
// page orientation.
#include "tests/scanner/queryfixture.h"
#include "common/pdfend.h"
#include "common/savewhole.h"
#include "common/startup.h"
#include "common/utext.h"
#include "tests/support/filelimit.h"
#include "tests/support/folderfiles.h"
#include "tests/support/pageink.h"
#include "tests/support/pdftext.h"
#include "tests/support/printcancel.h"
#include "tests/support/printdialog.h"
#include "tests/support/printsetup.h"
#include "tests/support/runaway.h"
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <memory>

namespace {

class QueryPrint : public QueryWindow {
protected:
    QPrinter &Printer() { return Rep->Report->Printer(); }
    // What the printer setup dialog does when the user chooses to print to a
    // PDF file.
    void ChoosePdfFile(const QString &File)
    {
        Printer().setOutputFormat(QPrinter::PdfFormat);
        Printer().setOutputFileName(File);
    }
    void ClickPrint() { QTest::mouseClick(Child<QPushButton>("Print"), Qt::LeftButton); }
    // A print went through without a box and left the whole report of
    // QueryLongDay in Pdf.
    void ExpectWholeReport(const QString &Pdf)
    {
        EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
        ASSERT_TRUE(QFile::exists(Pdf));
        EXPECT_GE(PdfPageCount(Pdf), 3);
        const QString Text = PdfToText(Pdf, true);
        EXPECT_TRUE(Text.contains(U("Сканер радиоэфира")));
        EXPECT_TRUE(Text.contains(U("Всего записей: 150")));
    }
};

} // namespace

TEST_F(QueryPrint, FailedPrintLeavesThePrinterUsableForAPdfFile)
{
    ASSERT_NO_FATAL_FAILURE(QueryLongDay());
    // Nowhere to print: what the report's printer is on a system with no
    // printer installed (a PDF file without a name).
    QPrinter &P = Printer();
    P.setOutputFileName(QString());
    P.setPrinterName(QString());
    P.setOutputFormat(QPrinter::PdfFormat);
    ASSERT_TRUE(P.outputFileName().isEmpty());
    ClickPrint();
    EXPECT_EQ(Boxes.Texts(), QStringList{U("Принтер не готов к печати")});
    EXPECT_NE(P.printerState(), QPrinter::Active);

    // The same report form keeps its printer for the program's run: a PDF
    // file chosen now is printed to, also a second time.
    for (int I = 1; I <= 2; ++I) {
        SCOPED_TRACE(I);
        Boxes.Clear();
        const QString Pdf = Cwd.Path() + QStringLiteral("/after%1.pdf").arg(I);
        ChoosePdfFile(Pdf);
        EXPECT_EQ(P.outputFileName(), Pdf);
        ClickPrint();
        ExpectWholeReport(Pdf);
    }
}

TEST_F(QueryPrint, PrintBeforeThePrinterIsSetUpEndsAtOnceAndTheSetUpPrinterPrints)
{
    ASSERT_NO_FATAL_FAILURE(QueryLongDay());
    TResident Before;
    TResident After;
    {
        // The report form's printer is made by the first print, here on a
        // heap that has been used, as in a program that has run a while.
        // With no print queue and no one having set it up, it prints to a
        // PDF file without a name; so it is made here on any machine.
        TDirtyHeap Used(0x02);
        QPrinter &P = Printer();
        P.setPrinterName(QString());
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setOutputFileName(QString());
        ResetResidentPeak();
        Before = ResidentMemory();
        ASSERT_GT(Before.NowKB, 0) << "/proc/self/status tells no memory";
        TWatchdog Watch(20, "\"Печать...\" with no printer set up");
        ClickPrint();
        After = ResidentMemory();
    }
    EXPECT_EQ(Boxes.Texts(), QStringList{U("Принтер не готов к печати")});
    // Room for what a print takes; a runaway job takes hundreds of MB.
    const long MarginKB = 32 * 1024;
    EXPECT_LT(After.NowKB - Before.NowKB, MarginKB) << Before.NowKB << " kB before, " << After.NowKB << " kB after";
    EXPECT_LT(After.PeakKB - Before.NowKB, MarginKB) << Before.NowKB << " kB before, peak " << After.PeakKB << " kB";
    EXPECT_NE(Printer().printerState(), QPrinter::Active);

    // "Настройки принтера ..." sets the same printer up for a PDF file, and
    // "Печать..." prints the whole report to it.
    Boxes.Clear();
    const QString Pdf = Cwd.Path() + QStringLiteral("/set-up.pdf");
    QPrinter *SetUp = nullptr;
    ChoosePdfFileInNextPrintDialog(Pdf, &SetUp);
    QTest::mouseClick(Child<QPushButton>("PrinterSettings"), Qt::LeftButton);
    EXPECT_EQ(SetUp, &Printer());
    EXPECT_EQ(Printer().outputFileName(), Pdf);
    ClickPrint();
    ExpectWholeReport(Pdf);
}

TEST_F(QueryPrint, PrintThatCannotBeWrittenCompletelyIsReportedAndTheNextIsWhole)
{
    ASSERT_NO_FATAL_FAILURE(QueryLongDay());
    Rep->Report->Prepare();
    ASSERT_NE(Rep->Report->Printout(), nullptr);
    const int Pages = Rep->Report->Printout()->PageCount();
    const double Dpi = 40;
    const QImage LastShown = Rep->Report->Printout()->RenderPage(Pages - 1, Dpi);
    Rep->Report->FreePrintout();
    ASSERT_GE(Pages, 3);

    // The file system fills up after a few KB of the report; the program
    // runs as its start-up set it up.
    PrepareProcess();
    const rlim_t Room = 8192;
    const QString Cut = Cwd.Path() + QStringLiteral("/cut.pdf");
    ChoosePdfFile(Cut);
    const QStringList Before = FolderFiles(Cwd.Path());
    {
        TFileSizeLimit Full(Room);
        ASSERT_TRUE(Full.Ok());
        ClickPrint();
    }
    // The file system's refusal after the message: not the printer's fault.
    EXPECT_EQ(Boxes.Texts(), QStringList{U("Принтер не готов к печати: ") + SystemReason(EFBIG)});
    EXPECT_FALSE(QFile::exists(Cut)) << QFileInfo(Cut).size();
    EXPECT_EQ(FolderFiles(Cwd.Path()), Before);
    EXPECT_NE(Printer().printerState(), QPrinter::Active);
    EXPECT_EQ(Printer().outputFileName(), Cut);

    // With room again, the same window prints the whole report: to another
    // file, and to the file that could not be written before.
    for (const QString &Pdf : {Cwd.Path() + QStringLiteral("/after.pdf"), Cut}) {
        SCOPED_TRACE(Pdf.toStdString());
        Boxes.Clear();
        ChoosePdfFile(Pdf);
        ClickPrint();
        EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
        ASSERT_TRUE(QFile::exists(Pdf));
        EXPECT_GT(QFileInfo(Pdf).size(), qint64(Room));
        EXPECT_EQ(PdfPageCount(Pdf), Pages);
        const QString Text = PdfToText(Pdf, true);
        EXPECT_TRUE(Text.contains(U("Сканер радиоэфира")));
        EXPECT_TRUE(Text.contains(U("Всего записей: 150")));
        // The last page is the one the preview shows.
        const QRectF Shown = InkBoundsMM(LastShown, Dpi);
        const QRectF Printed = InkBoundsMM(PdfPageImage(Pdf, Pages, int(Dpi)), Dpi);
        ASSERT_FALSE(Shown.isEmpty());
        ASSERT_FALSE(Printed.isEmpty());
        EXPECT_NEAR(Printed.top(), Shown.top(), 2.5);
        EXPECT_NEAR(Printed.bottom(), Shown.bottom(), 2.5);
        EXPECT_NEAR(Printed.left(), Shown.left(), 2.5);
    }
}

TEST_F(QueryPrint, CancelledPrintOnAFullFileSystemLeavesNoFileAndTheNextIsWhole)
{
    // The program runs as its start-up set it up.
    PrepareProcess();
    ASSERT_NO_FATAL_FAILURE(QueryLongDay(600));
    Rep->Report->Prepare();
    ASSERT_NE(Rep->Report->Printout(), nullptr);
    const int Pages = Rep->Report->Printout()->PageCount();
    Rep->Report->FreePrintout();
    ASSERT_GE(Pages, 10);

    // The file system fills up after a few KB of the report (written beside
    // its name), and the user presses "Отмена" two pages before its end.
    const rlim_t Room = 4096;
    const QString Pdf = Cwd.Path() + QStringLiteral("/cut.pdf");
    ChoosePdfFile(Pdf);
    const QStringList Before = FolderFiles(Cwd.Path());
    qint64 SizeAtCancel = -1;
    {
        TPrintCanceller Cancel(Pages - 2, [&] { SizeAtCancel = SizeOfNewFiles(Cwd.Path(), Before); });
        TFileSizeLimit Full(Room);
        ASSERT_TRUE(Full.Ok());
        ClickPrint();
        ASSERT_TRUE(Cancel.Pressed());
    }
    EXPECT_EQ(SizeAtCancel, qint64(Room)) << "the file system is full before the cancel";
    // Stopped by the user: no box, and no cut report.
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_FALSE(QFile::exists(Pdf)) << QFileInfo(Pdf).size();
    EXPECT_EQ(FolderFiles(Cwd.Path()), Before);
    EXPECT_NE(Printer().printerState(), QPrinter::Active);
    EXPECT_EQ(Printer().outputFileName(), Pdf);

    // With room again, the next print is the whole report.
    ClickPrint();
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
    QFile Out(Pdf);
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(PdfDataComplete(Out));
    Out.close();
    EXPECT_EQ(PdfPageCount(Pdf), Pages);
    const QString Text = PdfToText(Pdf, true);
    EXPECT_TRUE(Text.contains(U("Сканер радиоэфира")));
    EXPECT_TRUE(Text.contains(U("Страница %1").arg(Pages)));
    EXPECT_TRUE(Text.contains(U("Всего записей: 600")));
}

TEST_F(QueryPrint, PrintKeepsThePortraitPageWhenThePrinterIsSetToLandscape)
{
    ASSERT_NO_FATAL_FAILURE(QueryLongDay());
    Printer().setPageOrientation(QPageLayout::Landscape);
    const QString Pdf = Cwd.Path() + QStringLiteral("/turned.pdf");
    ChoosePdfFile(Pdf);
    ClickPrint();
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
    ASSERT_TRUE(QFile::exists(Pdf));

    // The report's own A4 portrait sheet...
    const QSizeF Pt = PdfPageSizePt(Pdf);
    EXPECT_NEAR(Pt.width(), 210 / 25.4 * 72, 1.0);
    EXPECT_NEAR(Pt.height(), 297 / 25.4 * 72, 1.0);
    // ...filled as the preview shows the first page: from the page header at
    // the top to the page number at the bottom, full size.
    Rep->Report->Prepare();
    ASSERT_NE(Rep->Report->Printout(), nullptr);
    const double Dpi = 50;
    const QRectF Shown = InkBoundsMM(Rep->Report->Printout()->RenderPage(0, Dpi), Dpi);
    Rep->Report->FreePrintout();
    const QRectF Printed = InkBoundsMM(PdfPageImage(Pdf, 1, int(Dpi)), Dpi);
    ASSERT_FALSE(Shown.isEmpty());
    ASSERT_FALSE(Printed.isEmpty());
    // The right edge is the end of the run's time in the page header, whose
    // last digit may differ between the two runs.
    const double Tolerance = 2.5;
    EXPECT_NEAR(Printed.left(), Shown.left(), Tolerance);
    EXPECT_NEAR(Printed.top(), Shown.top(), Tolerance);
    EXPECT_NEAR(Printed.right(), Shown.right(), Tolerance);
    EXPECT_NEAR(Printed.bottom(), Shown.bottom(), Tolerance);
    EXPECT_GT(Printed.bottom(), 297 * 0.9);
    EXPECT_GT(Printed.right(), 210 * 0.85);
}

TEST_F(QueryPrint, PrinterSetupAcceptsWithOKAndKeepsWhatWasChosen)
{
    ASSERT_NO_FATAL_FAILURE(QueryLongDay());
    // The dialog only sets the printer up for later prints: its accept
    // button is Qt's standard OK, not Qt's "Print".
    const QString Pdf = Cwd.Path() + QStringLiteral("/set-up.pdf");
    const std::shared_ptr<TPrintSetupSeen> Seen = SetUpPdfInNextPrintDialog(Pdf, QStringLiteral("A5"), 3);
    QTest::mouseClick(Child<QPushButton>("PrinterSettings"), Qt::LeftButton);
    ASSERT_TRUE(Seen->Shown);
    EXPECT_EQ(Seen->AcceptText.toStdString(), StandardOkText().toStdString());
    ASSERT_TRUE(Seen->PaperChosen);
    ASSERT_TRUE(Seen->CopiesSet);
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();

    // Accepting stored what was chosen in the report's own printer, and
    // nothing was printed.
    EXPECT_EQ(Seen->Printer, &Printer());
    EXPECT_EQ(Printer().outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(Printer().outputFileName(), Pdf);
    EXPECT_EQ(Printer().pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(Printer().copyCount(), 3);
    EXPECT_FALSE(QFile::exists(Pdf));
}

// The paper size and the number of copies chosen in the printer setup stay
// with the report's printer through a print that fails and one that is
// cancelled: the next print comes out on that paper in that many copies.
TEST_F(QueryPrint, PaperSizeAndCopiesSurviveAFailedAndACancelledPrint)
{
    // The program runs as its start-up set it up.
    PrepareProcess();
    ASSERT_NO_FATAL_FAILURE(QueryLongDay());
    Rep->Report->Prepare();
    ASSERT_NE(Rep->Report->Printout(), nullptr);
    const int Pages = Rep->Report->Printout()->PageCount();
    Rep->Report->FreePrintout();
    ASSERT_GE(Pages, 3);
    const QSizeF A5 = QPageSize(QPageSize::A5).size(QPageSize::Point);

    const QString Pdf = Cwd.Path() + QStringLiteral("/report.pdf");
    const QString Missing = Cwd.Path() + QStringLiteral("/missing/report.pdf");
    QPrinter &P = Printer();
    for (const TSpoiltPrint &C : SpoiltPrints(Pdf, Missing)) {
        SCOPED_TRACE(C.What);
        Boxes.Clear();
        QFile::remove(Pdf);
        const std::shared_ptr<TPrintSetupSeen> Seen = SetUpPdfInNextPrintDialog(Pdf, QStringLiteral("A5"), 3);
        QTest::mouseClick(Child<QPushButton>("PrinterSettings"), Qt::LeftButton);
        ASSERT_TRUE(Seen->Shown && Seen->PaperChosen && Seen->CopiesSet);
        ASSERT_EQ(Seen->Printer, &P);
        ASSERT_NO_FATAL_FAILURE(ExpectSetUpA5ThreeCopies(P));
        ASSERT_FALSE(P.supportsMultipleCopies()) << "copies are not seen in the file";
        ASSERT_NO_FATAL_FAILURE(SpoilPrint(P, C, 1, [&] { ClickPrint(); }));
        EXPECT_EQ(Boxes.Texts(), C.Message.isEmpty() ? QStringList() : QStringList{C.Message});
        EXPECT_FALSE(QFile::exists(Pdf));
        ExpectSetUpA5ThreeCopies(P);

        // The next print: the whole report on A5, three times.
        Boxes.Clear();
        P.setOutputFileName(Pdf);
        ClickPrint();
        EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
        ASSERT_TRUE(QFile::exists(Pdf));
        EXPECT_EQ(PdfPageCount(Pdf), 3 * Pages);
        const QSizeF Pt = PdfPageSizePt(Pdf);
        EXPECT_NEAR(Pt.width(), A5.width(), 1.0);
        EXPECT_NEAR(Pt.height(), A5.height(), 1.0);
    }
}
