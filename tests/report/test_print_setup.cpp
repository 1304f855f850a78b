// A print before the printer is set up, as on a system with no print queue:
// it ends at once with its message, takes no memory, and leaves the printer
// to be set up and printed with. Prints over an earlier PDF file keep no
// descriptor open.
#include "common/exceptions.h"
#include "common/utext.h"
#include "report/qrctrls.h"
#include "report/quickrep.h"
#include "tests/support/pdftext.h"
#include "tests/support/runaway.h"
#include "tests/support/testutil.h"
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A short listing: a title and Count numbered rows.
struct TShortList {
    TQuickRep Rep;
    TQRLabel *Row;
    int Count;
    int Index = 0;

    explicit TShortList(int N) : Count(N)
    {
        Rep.SetPage(QPageSize::A4, QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
        Rep.SetFont(QFont(QStringLiteral("Arial"), 10));
        auto *Title = new TQRBand(&Rep, TQRBandType::rbTitle, 10);
        (new TQRLabel(Title, U("Карточка прибора")))->SetBounds(0, 0, 80, 6);
        auto *Detail = new TQRBand(&Rep, TQRBandType::rbDetail, 6);
        Row = new TQRLabel(Detail);
        Row->SetBounds(0, 0, 120, 5);
        Rep.BeforePrint = [this](TQuickRep &, bool &) { Index = 0; };
        Rep.OnNeedData = [this](TQuickRep &, bool &More) {
            Row->SetCaption(U("Шлейф %1").arg(Index + 1));
            More = ++Index <= Count;
        };
    }
};

// What the program's printer is on a system with no print queue while no
// one has set it up: a PDF file without a name.
void NoPrinter(QPrinter &P)
{
    P.setPrinterName(QString());
    P.setOutputFormat(QPrinter::PdfFormat);
    P.setOutputFileName(QString());
}

// What the printer setup dialog does when the user chooses a PDF file.
void ChoosePdfFile(QPrinter &P, const QString &File)
{
    P.setOutputFormat(QPrinter::PdfFormat);
    P.setOutputFileName(File);
}

qsizetype OpenDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

class PrintSetup : public ::testing::Test {
protected:
    QTemporaryDir Dir;
};

} // namespace

TEST_F(PrintSetup, PrintWithNoPrinterEndsAtOnceAndTheSetUpPrinterPrints)
{
    // Room for what a print of a page takes; a runaway job takes hundreds
    // of MB.
    const long MarginKB = 32 * 1024;
    const struct {
        const char *What;
        int Tries; // prints before the printer is set up
    } Cases[] = {{"one print", 1}, {"three prints in a row", 3}};
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        TShortList L(12);
        TResident Before;
        TResident After;
        QStringList Messages;
        {
            // The printer is made on a heap that has been used, as in a
            // program that has run a while: its job would otherwise meet
            // the zeros of fresh memory.
            TDirtyHeap Used(0x02);
            QPrinter &P = L.Rep.Printer();
            NoPrinter(P);
            ASSERT_EQ(P.outputFormat(), QPrinter::PdfFormat);
            ASSERT_TRUE(P.outputFileName().isEmpty());
            ResetResidentPeak();
            Before = ResidentMemory();
            ASSERT_GT(Before.NowKB, 0) << "/proc/self/status tells no memory";
            TWatchdog Watch(20, "a print with no printer set up");
            for (int I = 0; I < C.Tries; ++I)
                Messages << MessageOf([&] { L.Rep.Print(); });
            After = ResidentMemory();
        }
        EXPECT_EQ(Messages, QStringList(C.Tries, U("Принтер не готов к печати")));
        EXPECT_LT(After.NowKB - Before.NowKB, MarginKB) << Before.NowKB << " kB before, " << After.NowKB << " kB after";
        EXPECT_LT(After.PeakKB - Before.NowKB, MarginKB) << Before.NowKB << " kB before, peak " << After.PeakKB << " kB";

        // Set up afterwards, the same printer takes the setting and prints
        // the whole report, also a second time.
        QPrinter &P = L.Rep.Printer();
        EXPECT_NE(P.printerState(), QPrinter::Active);
        for (int I = 1; I <= 2; ++I) {
            SCOPED_TRACE(I);
            const QString F = Dir.filePath(QStringLiteral("card%1-%2.pdf").arg(C.Tries).arg(I));
            ChoosePdfFile(P, F);
            ASSERT_EQ(P.outputFileName(), F);
            EXPECT_EQ(MessageOf([&] { L.Rep.Print(); }).toStdString(), "");
            ASSERT_TRUE(QFile::exists(F));
            EXPECT_EQ(PdfPageCount(F), 1);
            bool Ok = false;
            const QString Text = PdfToText(F, true, &Ok);
            ASSERT_TRUE(Ok) << "pdftotext failed";
            EXPECT_TRUE(Text.contains(U("Карточка прибора"))) << Text.toStdString();
            EXPECT_TRUE(Text.contains(U("Шлейф 12"))) << Text.toStdString();
            EXPECT_FALSE(Text.contains(U("Шлейф 13"))) << Text.toStdString();
        }

        // Back to no printer: the next print fails alike and takes nothing.
        NoPrinter(P);
        const TResident Again = ResidentMemory();
        {
            TWatchdog Watch(20, "a print with the printer's file taken away");
            EXPECT_EQ(MessageOf([&] { L.Rep.Print(); }), U("Принтер не готов к печати"));
        }
        EXPECT_LT(ResidentMemory().NowKB - Again.NowKB, MarginKB);
        EXPECT_NE(P.printerState(), QPrinter::Active);
    }
}

TEST_F(PrintSetup, PrintsOverAnEarlierPdfFileKeepNoDescriptorOpen)
{
    TShortList L(5);
    QPrinter &P = L.Rep.Printer();
    const QString F = Dir.filePath(QStringLiteral("card.pdf"));
    ChoosePdfFile(P, F);
    ASSERT_EQ(MessageOf([&] { L.Rep.Print(); }).toStdString(), "");
    ASSERT_TRUE(QFile::exists(F));
    // The first print over a file may leave what lives for the program's
    // run (fonts, the printer's engine); every further one leaves nothing.
    ASSERT_EQ(MessageOf([&] { L.Rep.Print(); }).toStdString(), "");
    const qsizetype Fds = OpenDescriptors();
    for (int I = 0; I < 5; ++I) {
        SCOPED_TRACE(I);
        L.Count = 5 + I;
        ASSERT_EQ(MessageOf([&] { L.Rep.Print(); }).toStdString(), "");
        EXPECT_EQ(OpenDescriptors(), Fds) << "no descriptor left open";
    }
    // The last print is the file.
    const QString Text = PdfToText(F, true);
    EXPECT_TRUE(Text.contains(U("Шлейф 9"))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(U("Шлейф 10"))) << Text.toStdString();
}
