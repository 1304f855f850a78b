// Printing the query result through the report page's buttons when the
// printer is not what the report expects: a print that cannot start, and a
// printer set up for the other page orientation.
#include "tests/scanner/queryfixture.h"
#include "tests/support/pdftext.h"
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

namespace {

QString U(const char *S)
{
    return QString::fromUtf8(S);
}

class QueryPrint : public QueryWindow {
protected:
    // 150 events of station 5 and panel 12 on the query day, all of them
    // found: the report fills more than one page.
    void QueryLongDay()
    {
        WriteScanLog(1, TelegramSeries(150, DayAt(10, 0), 5, 12));
        ASSERT_NO_FATAL_FAILURE(Open());
        Show("ExecuteTS");
        SetPeriod(kQueryDay, 0, 0, kQueryDay, 23, 59);
        SetNumbers(false, "", false, "", true);
        Run();
        ASSERT_EQ(Shown(), QStringLiteral("ReportTS")) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
        ASSERT_EQ(W->QueryResults().size(), 150u);
    }
    QPrinter &Printer() { return Rep->Report->Printer(); }
    // What the printer setup dialog does when the user chooses to print to a
    // PDF file.
    void ChoosePdfFile(const QString &File)
    {
        Printer().setOutputFormat(QPrinter::PdfFormat);
        Printer().setOutputFileName(File);
    }
    void ClickPrint() { QTest::mouseClick(Child<QPushButton>("Print"), Qt::LeftButton); }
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
        EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
        ASSERT_TRUE(QFile::exists(Pdf));
        EXPECT_GE(PdfPageCount(Pdf), 3);
        const QString Text = PdfToText(Pdf, true);
        EXPECT_TRUE(Text.contains(U("Сканер радиоэфира")));
        EXPECT_TRUE(Text.contains(U("Всего записей: 150")));
    }
}
