// What the card page does with the cards: list them for a device, create,
// prepare and preview one, zoom, print, and free it again.
#include "common/exceptions.h"
#include "common/savewhole.h"
#include "common/startup.h"
#include "configurator/cards/rceutm.h"
#include "configurator/cards/rkvrlorin6.h"
#include "configurator/cards/rlorin6.h"
#include "report/qrpreview.h"
#include "tests/configurator/cards_fixture.h"
#include "tests/support/filelimit.h"
#include "tests/support/folderfiles.h"
#include "tests/support/pageink.h"
#include "tests/support/pdftext.h"
#include "tests/support/testutil.h"
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <cerrno>
#include <functional>

namespace {

// The card page's steps, as the main window takes them.
struct TCardPage {
    TQRPreview Preview;
    std::unique_ptr<TreportBase> Report;

    void Close()
    {
        if (!Report)
            return;
        Report->GetReport()->FreePrintout();
        Preview.SetPrintout(nullptr);
        Report.reset();
    }
    // Creates, prepares and shows a card; the error text of a failed
    // preparation, else empty.
    QString Show(const TReportClass &Cls, TDevice &Device)
    {
        Close();
        Report.reset(Cls.Factory());
        Report->SetDevice(&Device);
        try {
            Report->GetReport()->Prepare();
            Preview.SetPrintout(Report->GetReport()->Printout());
            Preview.SetZoom(72);
        } catch (const Exception &E) {
            return E.Message();
        }
        return QString();
    }
};

// A printer with nowhere to print: what the program's printer is on a
// system with no printer installed (a PDF file without a name).
void NoPrinter(QPrinter &P)
{
    P.setOutputFileName(QString());
    P.setPrinterName(QString());
    P.setOutputFormat(QPrinter::PdfFormat);
    ASSERT_EQ(P.outputFormat(), QPrinter::PdfFormat);
    ASSERT_TRUE(P.outputFileName().isEmpty());
}

// What the printer setup dialog does when the user chooses to print to a
// PDF file.
void ChoosePdfFile(QPrinter &P, const QString &File)
{
    P.setOutputFormat(QPrinter::PdfFormat);
    P.setOutputFileName(File);
}

} // namespace

TEST_F(CardTest, CardPageShowsZoomsAndFreesCards)
{
    auto Dev = NewCardLorin612(U8("Склад"));
    std::vector<const TReportClass *> List;
    GetReportsFor(Dev.get(), List);
    ASSERT_EQ(List.size(), 2u);

    TCardPage Page;
    Page.Preview.resize(800, 600);
    Page.Preview.show();
    EXPECT_EQ(Page.Show(*List[0], *Dev), QString());
    EXPECT_EQ(Page.Preview.PageCount(), 1);
    EXPECT_EQ(Page.Preview.Zoom(), 72);
    const int W72 = Page.Preview.widget()->width();
    Page.Preview.ZoomToFit();
    EXPECT_LE(Page.Preview.widget()->height(), Page.Preview.maximumViewportSize().height());
    Page.Preview.ZoomToWidth();
    EXPECT_LE(Page.Preview.widget()->width(), Page.Preview.maximumViewportSize().width());
    Page.Preview.SetZoom(72);
    EXPECT_EQ(Page.Preview.widget()->width(), W72);
    // A landscape page is wider than high.
    EXPECT_GT(Page.Preview.widget()->width(), Page.Preview.widget()->height());

    // Switching to Form 3 frees Form 2 first.
    QPointer<QObject> First = Page.Report.get();
    TQRPrintout *FirstPrintout = Page.Report->GetReport()->Printout();
    ASSERT_NE(FirstPrintout, nullptr);
    Page.Close();
    EXPECT_TRUE(First.isNull());
    EXPECT_EQ(Page.Preview.Printout(), nullptr);
    EXPECT_EQ(Page.Show(*List[1], *Dev), QString());
    EXPECT_EQ(dynamic_cast<TrepCEUTM *>(Page.Report.get()) != nullptr, true);
    EXPECT_EQ(Page.Preview.PageCount(), 1);

    // Freeing the card (the configuration closes) unlinks the preview, which
    // then paints nothing.
    Page.Report.reset();
    EXPECT_EQ(Page.Preview.Printout(), nullptr);
    EXPECT_EQ(Page.Preview.PageCount(), 0);
    Page.Preview.widget()->grab();
}

TEST_F(CardTest, FailedPreparationKeepsTheCardAndShowsNothing)
{
    auto Dev = NewCardLorin612();
    TCustomEUGroup *G = AddCardEUGroup(*Dev, 1);
    AddCardEUZone(*G, MakeZoneConnection(0, 0, false), 7);
    TCardPage Page;
    EXPECT_EQ(Page.Show(TrepKVR_Lorin612::StaticClass(), *Dev), QStringLiteral("Range check error"));
    ASSERT_NE(Page.Report, nullptr);
    EXPECT_EQ(Page.Report->GetReport()->Printout(), nullptr);
    EXPECT_EQ(Page.Preview.PageCount(), 0);
    // Form 3 of the same panel still works.
    EXPECT_EQ(Page.Show(TrepCEUTM::StaticClass(), *Dev), QString());
    EXPECT_EQ(Page.Preview.PageCount(), 1);
}

TEST_F(CardTest, PrintingRunsTheCardAgainWithTheDevicesPresentState)
{
    auto Dev = NewCardLorin6(U8("Первый"));
    TCardPage Page;
    ASSERT_EQ(Page.Show(TrepLorin6::StaticClass(), *Dev), QString());
    TQRPrintout *Shown = Page.Preview.Printout();
    Dev->SetName(U8("Второй"));

    QPrinter &P = Page.Report->GetReport()->Printer();
    P.setOutputFormat(QPrinter::PdfFormat);
    const QString F = Dir.filePath(QStringLiteral("printed.pdf"));
    P.setOutputFileName(F);
    Page.Report->GetReport()->Print();
    const QString Text = Squeezed(PdfToText(F, true));
    EXPECT_TRUE(Text.contains(U8("Второй")));
    EXPECT_FALSE(Text.contains(U8("Первый")));
    EXPECT_TRUE(Text.contains(U8("Карточка прибора Лорин-6")));
    // The preview keeps the page it was given until the page is prepared
    // again.
    EXPECT_EQ(Page.Preview.Printout(), Shown);
    EXPECT_EQ(CardText(*Page.Report, QStringLiteral("DeviceName")), U8("Второй"));
}

TEST_F(CardTest, PrinterSetupShowsTheDialogForTheCardsPrinter)
{
    auto Dev = NewCardKVR();
    TCardPage Page;
    ASSERT_EQ(Page.Show(TrepCEUTM::StaticClass(), *Dev), QString());
    bool Seen = false;
    QPrinter *Target = nullptr;
    QTimer::singleShot(0, [&] {
        if (auto *D = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            Seen = true;
            Target = D->printer();
            D->reject();
        }
    });
    EXPECT_FALSE(Page.Report->GetReport()->PrinterSetup());
    EXPECT_TRUE(Seen);
    EXPECT_EQ(Target, &Page.Report->GetReport()->Printer());
    EXPECT_EQ(Target->pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(CardTest, FailedPrintLeavesThePrinterUsableForAPdfFile)
{
    const struct {
        const char *What;
        std::function<void(QPrinter &, const QString &Dir)> Break;
        // The system's reason after the message, where it gives one.
        QString Message;
    } Cases[] = {
        {"no printer", [](QPrinter &P, const QString &) { NoPrinter(P); }, U8("Принтер не готов к печати")},
        {"file in a missing folder",
         [](QPrinter &P, const QString &Dir) { ChoosePdfFile(P, Dir + QStringLiteral("/no/such/folder/x.pdf")); },
         U8("Принтер не готов к печати: ") + SystemReason(ENOENT)},
    };
    int N = 0;
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        auto Dev = NewCardLorin612(U8("Склад"));
        TCardPage Page;
        ASSERT_EQ(Page.Show(TrepKVR_Lorin612::StaticClass(), *Dev), QString());
        TQuickRep &Rep = *Page.Report->GetReport();
        QPrinter &P = Rep.Printer();
        C.Break(P, Dir.path());
        EXPECT_EQ(MessageOf([&] { Rep.Print(); }).toStdString(), C.Message.toStdString());
        EXPECT_NE(P.printerState(), QPrinter::Active);

        // A PDF file chosen afterwards is taken and printed to.
        const QString F = Dir.filePath(QStringLiteral("after%1.pdf").arg(++N));
        ChoosePdfFile(P, F);
        EXPECT_EQ(P.outputFileName(), F);
        EXPECT_EQ(MessageOf([&] { Rep.Print(); }).toStdString(), "");
        ASSERT_TRUE(QFile::exists(F));
        EXPECT_EQ(PdfPageCount(F), 1);
        const QString Text = Squeezed(PdfToText(F, true));
        EXPECT_TRUE(Text.contains(U8("ППК Лорин6-12: Склад"))) << Text.toStdString();
        EXPECT_TRUE(Text.contains(U8("Конфигурация шлейфа")));
    }
}

TEST_F(CardTest, PrintThatCannotBeWrittenCompletelyFailsAndTheNextIsWhole)
{
    auto Dev = NewCardLorin612(U8("Склад"));
    TCardPage Page;
    ASSERT_EQ(Page.Show(TrepKVR_Lorin612::StaticClass(), *Dev), QString());
    TQuickRep &Rep = *Page.Report->GetReport();
    QPrinter &P = Rep.Printer();
    // Two copies, printed one by one: the setting outlives the failure.
    P.setCopyCount(2);
    ASSERT_FALSE(P.supportsMultipleCopies());

    // An earlier print of the card lies where the next one goes...
    const QString Cut = Dir.filePath(QStringLiteral("cut.pdf"));
    ChoosePdfFile(P, Cut);
    ASSERT_EQ(MessageOf([&] { Rep.Print(); }).toStdString(), "");
    const rlim_t Room = 4096;
    ASSERT_GT(QFileInfo(Cut).size(), qint64(Room));
    QByteArray Earlier;
    {
        QFile In(Cut);
        ASSERT_TRUE(In.open(QIODevice::ReadOnly));
        Earlier = In.readAll();
    }
    const QStringList Before = FolderFiles(Dir.path());
    // ...and the file system fills up after a few KB of it; the program
    // runs as its start-up set it up.
    PrepareProcess();
    QString Failure;
    {
        TFileSizeLimit Full(Room);
        ASSERT_TRUE(Full.Ok());
        Failure = MessageOf([&] { Rep.Print(); });
    }
    EXPECT_EQ(Failure.toStdString(), (U8("Принтер не готов к печати: ") + SystemReason(EFBIG)).toStdString());
    // The earlier print stays as it was, and nothing is left beside it.
    {
        QFile In(Cut);
        ASSERT_TRUE(In.open(QIODevice::ReadOnly));
        EXPECT_EQ(In.readAll(), Earlier) << QFileInfo(Cut).size();
    }
    EXPECT_EQ(FolderFiles(Dir.path()), Before);
    EXPECT_NE(P.printerState(), QPrinter::Active);
    EXPECT_EQ(P.outputFileName(), Cut);
    EXPECT_EQ(P.copyCount(), 2);

    // With room again, the whole card is printed: to another file, and to
    // the file that could not be written before.
    for (const QString &F : {Dir.filePath(QStringLiteral("after.pdf")), Cut}) {
        SCOPED_TRACE(F.toStdString());
        ChoosePdfFile(P, F);
        EXPECT_EQ(MessageOf([&] { Rep.Print(); }).toStdString(), "");
        ASSERT_TRUE(QFile::exists(F));
        EXPECT_GT(QFileInfo(F).size(), qint64(Room));
        EXPECT_EQ(PdfPageCount(F), 2);
        const QSizeF Pt = PdfPageSizePt(F);
        const QSizeF Own = Rep.PageLayout().fullRect(QPageLayout::Point).size();
        EXPECT_NEAR(Pt.width(), Own.width(), 1.0);
        EXPECT_NEAR(Pt.height(), Own.height(), 1.0);
        const QString Text = Squeezed(PdfToText(F, true));
        EXPECT_TRUE(Text.contains(U8("ППК Лорин6-12: Склад"))) << Text.toStdString();
        EXPECT_TRUE(Text.contains(U8("Конфигурация шлейфа")));
        // Both copies are the card as the preview shows it.
        const double Dpi = 40;
        const QRectF Shown = InkBoundsMM(Page.Preview.Printout()->RenderPage(0, Dpi), Dpi);
        ASSERT_FALSE(Shown.isEmpty());
        for (int Copy = 1; Copy <= 2; ++Copy) {
            const QRectF Printed = InkBoundsMM(PdfPageImage(F, Copy, int(Dpi)), Dpi);
            ASSERT_FALSE(Printed.isEmpty()) << Copy;
            EXPECT_NEAR(Printed.left(), Shown.left(), 1.5) << Copy;
            EXPECT_NEAR(Printed.top(), Shown.top(), 1.5) << Copy;
            EXPECT_NEAR(Printed.right(), Shown.right(), 1.5) << Copy;
            EXPECT_NEAR(Printed.bottom(), Shown.bottom(), 1.5) << Copy;
        }
    }
}

TEST_F(CardTest, PrintKeepsTheCardsOrientationWhateverThePrinterSetupShows)
{
    const struct {
        const char *What;
        const TReportClass &Cls;
        QPageLayout::Orientation Setup;
    } Cases[] = {
        {"Form 2, landscape, printer set to portrait", TrepKVR_Lorin612::StaticClass(), QPageLayout::Portrait},
        {"Form 1, portrait, printer set to landscape", TrepLorin6::StaticClass(), QPageLayout::Landscape},
    };
    auto L612 = NewCardLorin612(U8("Склад"));
    auto L6 = NewCardLorin6(U8("Касса"));
    int N = 0;
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        TDevice &Dev = &C.Cls == &TrepLorin6::StaticClass() ? static_cast<TDevice &>(*L6) : *L612;
        TCardPage Page;
        ASSERT_EQ(Page.Show(C.Cls, Dev), QString());
        TQuickRep &Rep = *Page.Report->GetReport();
        ASSERT_NE(Rep.PageLayout().orientation(), C.Setup);
        QPrinter &P = Rep.Printer();
        P.setPageOrientation(C.Setup);
        const QString F = Dir.filePath(QStringLiteral("turned%1.pdf").arg(++N));
        ChoosePdfFile(P, F);
        ASSERT_EQ(MessageOf([&] { Rep.Print(); }).toStdString(), "");

        // The sheet is the card's own A4 sheet...
        const QSizeF Pt = PdfPageSizePt(F);
        const QSizeF Own = Rep.PageLayout().fullRect(QPageLayout::Point).size();
        EXPECT_NEAR(Pt.width(), Own.width(), 1.0);
        EXPECT_NEAR(Pt.height(), Own.height(), 1.0);
        // ...and the card covers it as the preview shows it, full size.
        const double Dpi = 50;
        const QRectF Shown = InkBoundsMM(Page.Preview.Printout()->RenderPage(0, Dpi), Dpi);
        const QRectF Printed = InkBoundsMM(PdfPageImage(F, 1, int(Dpi)), Dpi);
        ASSERT_FALSE(Shown.isEmpty());
        ASSERT_FALSE(Printed.isEmpty());
        EXPECT_NEAR(Printed.left(), Shown.left(), 1.5);
        EXPECT_NEAR(Printed.top(), Shown.top(), 1.5);
        EXPECT_NEAR(Printed.right(), Shown.right(), 1.5);
        EXPECT_NEAR(Printed.bottom(), Shown.bottom(), 1.5);
        // The ink reaches into the far parts of the sheet.
        EXPECT_GT(Printed.right(), Rep.PageWidth() * 0.9);
        EXPECT_GT(Printed.bottom(), Rep.PageHeight() * 0.8);
    }
}
