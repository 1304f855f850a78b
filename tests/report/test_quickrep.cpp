// The report layer: band layout over pages, the data callback, system data,
// text placement and shapes, read back from PDF and from rendered pages.
#include "common/systext.h"
#include "common/exceptions.h"
#include "common/pdfend.h"
#include "common/savewhole.h"
#include "common/startup.h"
#include "common/utext.h"
#include "report/qrctrls.h"
#include "report/quickrep.h"
#include "tests/support/aclbytes.h"
#include "tests/support/fileaccess.h"
#include "tests/support/filelimit.h"
#include "tests/support/folderfiles.h"
#include "tests/support/freshwatch.h"
#include "tests/support/pdftext.h"
#include "tests/support/printcancel.h"
#include "tests/support/readonlyfolder.h"
#include "tests/support/testutil.h"
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Dark pixels inside a rectangle given in millimetres of a page rendered at
// Dpi.
int DarkPixels(const QImage &Img, double Dpi, const QRectF &MM)
{
    const double F = Dpi / 25.4;
    const QRect R = QRectF(MM.left() * F, MM.top() * F, MM.width() * F, MM.height() * F).toAlignedRect() &
                    Img.rect();
    int N = 0;
    for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X)
            if (qGray(Img.pixel(X, Y)) < 128)
                ++N;
    return N;
}

// Horizontal extent (mm) of the dark pixels in a strip; {-1,-1} when none.
std::pair<double, double> InkExtentX(const QImage &Img, double Dpi, const QRectF &MM)
{
    const double F = Dpi / 25.4;
    const QRect R = QRectF(MM.left() * F, MM.top() * F, MM.width() * F, MM.height() * F).toAlignedRect() &
                    Img.rect();
    int L = -1, Rt = -1;
    for (int Y = R.top(); Y <= R.bottom(); ++Y)
        for (int X = R.left(); X <= R.right(); ++X)
            if (qGray(Img.pixel(X, Y)) < 128) {
                if (L < 0 || X < L)
                    L = X;
                if (X > Rt)
                    Rt = X;
            }
    if (L < 0)
        return {-1, -1};
    return {L / F, Rt / F};
}

// A listing report: page header with the date, title with a memo, column
// header, one detail row per item, summary, page footer with the page number.
struct TListing {
    TQuickRep Rep;
    TQRBand *PageHeader, *Title, *ColHeader, *Detail, *Summary, *Footer;
    TQRLabel *HeadText, *RowText, *RowNumber, *Total;
    TQRMemo *Params;
    TQRSysData *Date, *Page;
    int Count = 0;
    int Index = 0;
    int BeforePrints = 0;

    explicit TListing(int N) : Count(N)
    {
        Rep.SetPage(QPageSize::A4, QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
        Rep.SetFont(QFont(QStringLiteral("Arial"), 8));
        Rep.PrintIfEmpty = false;
        PageHeader = new TQRBand(&Rep, TQRBandType::rbPageHeader, 8);
        HeadText = new TQRLabel(PageHeader, U("Сканер радиоэфира"));
        HeadText->SetBounds(0, 0, 60, 5);
        Date = new TQRSysData(PageHeader, TQRSysDataType::qrsDateTime);
        Date->SetBounds(130, 0, 60, 5);
        Date->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Title = new TQRBand(&Rep, TQRBandType::rbTitle, 10);
        (new TQRLabel(Title, U("Параметры отчета")))->SetBounds(0, 0, 60, 5);
        Params = new TQRMemo(Title);
        Params->SetBounds(0, 5, 190, 4);
        ColHeader = new TQRBand(&Rep, TQRBandType::rbColumnHeader, 6);
        auto *H = new TQRLabel(ColHeader, U("Содержание"));
        H->Font.setBold(true);
        H->SetBounds(20, 0, 60, 5);
        Detail = new TQRBand(&Rep, TQRBandType::rbDetail, 5);
        RowNumber = new TQRLabel(Detail);
        RowNumber->SetBounds(0, 0, 18, 5);
        RowText = new TQRLabel(Detail);
        RowText->SetBounds(20, 0, 120, 5);
        Summary = new TQRBand(&Rep, TQRBandType::rbSummary, 6);
        Total = new TQRLabel(Summary);
        Total->SetBounds(0, 0, 80, 5);
        Footer = new TQRBand(&Rep, TQRBandType::rbPageFooter, 6);
        Page = new TQRSysData(Footer, TQRSysDataType::qrsPageNumber);
        Page->Text = U("Страница ");
        Page->SetBounds(150, 0, 40, 5);
        Page->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);

        Rep.BeforePrint = [this](TQuickRep &, bool &PrintReport) {
            ++BeforePrints;
            Index = 0;
            PrintReport = Count > 0;
            Params->Lines = {U(" Выборка на период 01.01.07 по 02.01.07"), U(" Вывод телеграмм без ошибок")};
            Total->SetCaption(U("Всего записей: %1").arg(Count));
        };
        Rep.OnNeedData = [this](TQuickRep &, bool &More) {
            if (Index < Count) {
                RowNumber->SetCaption(QString::number(Index + 1));
                RowText->SetCaption(U("Строка номер %1").arg(Index + 1));
            }
            ++Index;
            More = Index <= Count;
        };
    }
};

class ReportTest : public ::testing::Test {
protected:
    QString Pdf(const QString &Name) const { return Dir.filePath(Name); }
    QTemporaryDir Dir;
};

} // namespace

TEST_F(ReportTest, BandsFlowOverPagesWithOneDetailRowPerItem)
{
    TListing L(150);
    const QString F = Pdf(QStringLiteral("list.pdf"));
    ASSERT_TRUE(L.Rep.ExportToPdf(F));
    EXPECT_EQ(L.BeforePrints, 1);

    L.Rep.Prepare();
    ASSERT_NE(L.Rep.Printout(), nullptr);
    const int Pages = L.Rep.Printout()->PageCount();
    // 150 rows of 5 mm on pages of 277 mm minus header, footer and column
    // header cannot fit on two pages.
    ASSERT_GE(Pages, 3);
    EXPECT_EQ(PdfPageCount(F), Pages);

    bool Ok = false;
    const QString Text = PdfToText(F, true, &Ok);
    ASSERT_TRUE(Ok) << "pdftotext failed";
    const QStringList PageTexts = Text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(PageTexts.size(), Pages);
    int Expected = 1;
    for (int P = 0; P < Pages; ++P) {
        const QString &T = PageTexts[P];
        SCOPED_TRACE(P + 1);
        EXPECT_TRUE(T.contains(U("Сканер радиоэфира")));
        EXPECT_TRUE(T.contains(U("Содержание")));
        EXPECT_TRUE(T.contains(U("Страница %1").arg(P + 1)));
        EXPECT_EQ(T.contains(U("Параметры отчета")), P == 0);
        EXPECT_EQ(T.contains(U("Всего записей: 150")), P == Pages - 1);
        // The rows continue where the last page stopped, in order.
        const QRegularExpression Row(U("Строка номер (\\d+)"));
        auto It = Row.globalMatch(T);
        while (It.hasNext())
            EXPECT_EQ(It.next().captured(1).toInt(), Expected++);
    }
    EXPECT_EQ(Expected, 151);
    EXPECT_TRUE(PageTexts[0].contains(U("Вывод телеграмм без ошибок")));
}

TEST_F(ReportTest, DataCallbackDecidesTheRowCount)
{
    for (int N : {1, 2, 7}) {
        TListing L(N);
        int Calls = 0;
        auto Inner = L.Rep.OnNeedData;
        L.Rep.OnNeedData = [&](TQuickRep &R, bool &More) {
            ++Calls;
            Inner(R, More);
        };
        L.Rep.Prepare();
        ASSERT_EQ(L.Rep.Printout()->PageCount(), 1);
        EXPECT_EQ(Calls, N + 1) << N;
        const QString F = Pdf(QStringLiteral("n%1.pdf").arg(N));
        ASSERT_TRUE(L.Rep.ExportToPdf(F));
        const QString T = PdfToText(F, true);
        EXPECT_EQ(T.count(U("Строка номер")), N);
        EXPECT_TRUE(T.contains(U("Строка номер %1").arg(N)));
        EXPECT_FALSE(T.contains(U("Строка номер %1").arg(N + 1)));
    }
}

TEST_F(ReportTest, EmptyRunsPrintNothing)
{
    // BeforePrint refuses: no page, no file.
    TListing L(0);
    L.Rep.Prepare();
    ASSERT_NE(L.Rep.Printout(), nullptr);
    EXPECT_EQ(L.Rep.Printout()->PageCount(), 0);
    const QString F = Pdf(QStringLiteral("empty.pdf"));
    EXPECT_TRUE(L.Rep.ExportToPdf(F));
    EXPECT_FALSE(QFile::exists(F));

    // No detail row and PrintIfEmpty off: no page; on: one page with the
    // title and summary.
    TListing E(5);
    E.Rep.OnNeedData = [](TQuickRep &, bool &More) { More = false; };
    E.Rep.Prepare();
    EXPECT_EQ(E.Rep.Printout()->PageCount(), 0);
    E.Rep.PrintIfEmpty = true;
    E.Rep.Prepare();
    EXPECT_EQ(E.Rep.Printout()->PageCount(), 1);
    const QString F2 = Pdf(QStringLiteral("title.pdf"));
    ASSERT_TRUE(E.Rep.ExportToPdf(F2));
    const QString T = PdfToText(F2);
    EXPECT_TRUE(T.contains(U("Параметры отчета")));
    EXPECT_TRUE(T.contains(U("Всего записей: 5")));
    EXPECT_FALSE(T.contains(U("Строка номер")));
}

TEST_F(ReportTest, FirstPageHeaderAndLastPageFooterOptions)
{
    TListing L(150);
    L.Rep.FirstPageHeader = false;
    L.Rep.LastPageFooter = false;
    const QString F = Pdf(QStringLiteral("opts.pdf"));
    ASSERT_TRUE(L.Rep.ExportToPdf(F));
    const QStringList P = PdfToText(F, true).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(P.size(), 3);
    EXPECT_FALSE(P.first().contains(U("Сканер радиоэфира")));
    EXPECT_TRUE(P[1].contains(U("Сканер радиоэфира")));
    EXPECT_TRUE(P.first().contains(U("Страница 1")));
    EXPECT_FALSE(P.last().contains(U("Страница %1").arg(P.size())));
}

TEST_F(ReportTest, HandlerFailureLeavesNoPrintout)
{
    TListing L(10);
    L.Rep.Prepare();
    ASSERT_NE(L.Rep.Printout(), nullptr);
    L.Rep.OnNeedData = [](TQuickRep &, bool &) { throw Exception(U("сбой данных")); };
    try {
        L.Rep.Prepare();
        FAIL() << "no exception";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), U("сбой данных"));
    }
    EXPECT_EQ(L.Rep.Printout(), nullptr);
    L.Rep.FreePrintout();
    EXPECT_EQ(L.Rep.Printout(), nullptr);
}

TEST_F(ReportTest, SystemDataShowsPageDateAndTime)
{
    TQuickRep Rep;
    auto *D = new TQRSysData(&Rep, TQRSysDataType::qrsDate);
    auto *T = new TQRSysData(&Rep, TQRSysDataType::qrsTime);
    D->SetBounds(0, 0, 50, 5);
    T->SetBounds(0, 6, 50, 5);
    T->Text = U("Время: ");
    Rep.Prepare();
    EXPECT_EQ(Rep.Printout()->PageCount(), 1);
    const QString F = Pdf(QStringLiteral("sys.pdf"));
    ASSERT_TRUE(Rep.ExportToPdf(F));
    const QString Text = PdfToText(F, true);
    EXPECT_TRUE(Text.contains(SysShortDateText(Rep.RunTime().date()))) << Text.toStdString();
    // The long time format, without the time zone that Qt's format carries.
    EXPECT_TRUE(Text.contains(U("Время: ") + SysLongTimeText(Rep.RunTime().time()))) << Text.toStdString();
    EXPECT_FALSE(Text.contains(Rep.RunTime().timeZoneAbbreviation())) << Text.toStdString();
}

TEST_F(ReportTest, LabelAlignmentPlacesTheText)
{
    TQuickRep Rep;
    Rep.SetPage(QPageSize::A4, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    struct Case {
        Qt::Alignment A;
        double Top;
    } Cases[] = {{Qt::AlignLeft | Qt::AlignVCenter, 10}, {Qt::AlignRight | Qt::AlignVCenter, 20},
                 {Qt::AlignHCenter | Qt::AlignVCenter, 30}};
    for (const Case &C : Cases) {
        auto *L = new TQRLabel(&Rep, QStringLiteral("WWWW"));
        L->SetBounds(20, C.Top, 100, 6);
        L->SetAlignment(C.A);
    }
    Rep.Prepare();
    const double Dpi = 150;
    const QImage Img = Rep.Printout()->RenderPage(0, Dpi);
    const auto Left = InkExtentX(Img, Dpi, QRectF(20, 10, 100, 6));
    const auto Right = InkExtentX(Img, Dpi, QRectF(20, 20, 100, 6));
    const auto Mid = InkExtentX(Img, Dpi, QRectF(20, 30, 100, 6));
    ASSERT_GE(Left.first, 0);
    ASSERT_GE(Right.first, 0);
    ASSERT_GE(Mid.first, 0);
    EXPECT_LT(Left.first, 22.0);
    EXPECT_GT(Right.second, 118.0);
    EXPECT_NEAR((Mid.first + Mid.second) / 2, 70.0, 1.5);
    // Nothing outside the label rows.
    EXPECT_EQ(DarkPixels(Img, Dpi, QRectF(0, 40, 210, 250)), 0);
}

TEST_F(ReportTest, FixedWidthLabelKeepsItsTextInside)
{
    TQuickRep Rep;
    Rep.SetPage(QPageSize::A4, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    const QString Long = U("Очень длинное содержание телеграммы ").repeated(5);
    auto *Fixed = new TQRLabel(&Rep, Long);
    Fixed->SetBounds(20, 10, 60, 5);
    auto *Sized = new TQRLabel(&Rep, Long);
    Sized->SetBounds(20, 20, 60, 5);
    Sized->SetAutoSize(true);
    Rep.Prepare();
    const double Dpi = 150;
    const QImage Img = Rep.Printout()->RenderPage(0, Dpi);
    const auto F = InkExtentX(Img, Dpi, QRectF(0, 8, 210, 8));
    const auto S = InkExtentX(Img, Dpi, QRectF(0, 18, 210, 8));
    EXPECT_GE(F.first, 20.0);
    EXPECT_LE(F.second, 80.2);
    EXPECT_GT(F.second, 78.0);
    EXPECT_GT(S.second, 150.0);
    // The auto-sized one grew to its text instead.
    EXPECT_GT(Sized->Width(), 100.0);
}

TEST_F(ReportTest, AutoSizeAndWordWrapFollowTheText)
{
    TQuickRep Rep;
    auto *A = new TQRLabel(&Rep, QStringLiteral("x"));
    A->SetBounds(100, 0, 50, 5);
    A->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    A->SetAutoSize(true);
    const double Right = A->Left() + A->Width();
    EXPECT_NEAR(Right, 150.0, 1e-9);
    const double W1 = A->Width();
    A->SetCaption(U("Длинная подпись справа"));
    EXPECT_GT(A->Width(), W1 * 5);
    EXPECT_NEAR(A->Left() + A->Width(), 150.0, 1e-9);
    EXPECT_NEAR(A->Width(), TextWidthMM(A->Font, A->Caption()) + 1.2, 1e-6);

    // A word-wrapped stretching label makes its band taller and pushes the
    // next band down.
    auto *Title = new TQRBand(&Rep, TQRBandType::rbTitle, 5);
    auto *W = new TQRLabel(Title, U("слово ").repeated(60));
    W->SetBounds(0, 0, 40, 5);
    W->SetWordWrap(true);
    EXPECT_DOUBLE_EQ(Title->NeededHeight(), 5.0);
    W->SetAutoStretch(true);
    EXPECT_GT(W->NeededHeight(), 5 * LineHeightMM(W->Font));
    EXPECT_DOUBLE_EQ(Title->NeededHeight(), W->NeededHeight());
    auto *Sum = new TQRBand(&Rep, TQRBandType::rbSummary, 6);
    (new TQRLabel(Sum, QStringLiteral("END")))->SetBounds(0, 0, 30, 6);
    Rep.Prepare();
    const double Dpi = 100;
    const QImage Img = Rep.Printout()->RenderPage(0, Dpi);
    const double SumTop = Rep.Margins().top() + Title->NeededHeight();
    EXPECT_GT(DarkPixels(Img, Dpi, QRectF(10, SumTop, 30, 6)), 10);
    EXPECT_EQ(DarkPixels(Img, Dpi, QRectF(10, SumTop + 7, 30, 30)), 0);
    // Every wrapped line lies within the label's width.
    const auto Ext = InkExtentX(Img, Dpi, QRectF(0, 10, 60, SumTop - 10));
    EXPECT_LE(Ext.second, 10 + 40 + 0.5);
}

TEST_F(ReportTest, ShapesAndFramesDrawWhereAsked)
{
    TQuickRep Rep;
    Rep.SetPage(QPageSize::A4, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    auto *Rect = new TQRShape(&Rep, TQRShapeType::qrsRectangle);
    Rect->SetBounds(10, 10, 40, 20);
    auto *HSolid = new TQRShape(&Rep, TQRShapeType::qrsHorLine);
    HSolid->SetBounds(10, 40, 100, 4);
    auto *HDot = new TQRShape(&Rep, TQRShapeType::qrsHorLine);
    HDot->SetBounds(10, 50, 100, 4);
    HDot->Pen.Style = Qt::DotLine;
    auto *V = new TQRShape(&Rep, TQRShapeType::qrsVertLine);
    V->SetBounds(150, 10, 6, 40);
    auto *Framed = new TQRLabel(&Rep);
    Framed->SetBounds(10, 70, 40, 10);
    Framed->Frame.DrawTop = true;
    Framed->Frame.DrawLeft = true;
    Rep.Prepare();
    const double Dpi = 150;
    const QImage Img = Rep.Printout()->RenderPage(0, Dpi);

    // Rectangle: its four sides, an empty inside.
    EXPECT_GT(DarkPixels(Img, Dpi, QRectF(20, 9.5, 20, 1)), 50);
    EXPECT_GT(DarkPixels(Img, Dpi, QRectF(20, 29.5, 20, 1)), 50);
    EXPECT_GT(DarkPixels(Img, Dpi, QRectF(9.5, 15, 1, 10)), 30);
    EXPECT_GT(DarkPixels(Img, Dpi, QRectF(49.5, 15, 1, 10)), 30);
    EXPECT_EQ(DarkPixels(Img, Dpi, QRectF(12, 12, 36, 16)), 0);
    // Lines through the middle; the dotted one has gaps.
    const int Solid = DarkPixels(Img, Dpi, QRectF(10, 41, 100, 2));
    const int Dotted = DarkPixels(Img, Dpi, QRectF(10, 51, 100, 2));
    EXPECT_GT(Solid, 500);
    EXPECT_GT(Dotted, 50);
    EXPECT_LT(Dotted, Solid * 3 / 4);
    EXPECT_EQ(DarkPixels(Img, Dpi, QRectF(10, 40, 100, 0.8)), 0);
    EXPECT_GT(DarkPixels(Img, Dpi, QRectF(152, 10, 2, 40)), 150);
    // Frame: top and left only.
    EXPECT_GT(DarkPixels(Img, Dpi, QRectF(15, 69.5, 30, 1)), 50);
    EXPECT_GT(DarkPixels(Img, Dpi, QRectF(9.5, 72, 1, 6)), 20);
    EXPECT_EQ(DarkPixels(Img, Dpi, QRectF(15, 79.5, 30, 1)), 0);
    EXPECT_EQ(DarkPixels(Img, Dpi, QRectF(49.5, 72, 1, 6)), 0);
}

TEST_F(ReportTest, PrintHonoursPrinterRangeAndCopiesAndReportsFailure)
{
    TListing L(150);
    QPrinter &P = L.Rep.Printer();
    P.setOutputFormat(QPrinter::PdfFormat);
    const QString F = Pdf(QStringLiteral("print.pdf"));
    P.setOutputFileName(F);
    L.Rep.Print();
    const int All = PdfPageCount(F);
    ASSERT_GE(All, 3);
    EXPECT_EQ(L.BeforePrints, 1);
    // A print runs the report again and keeps the preview's printout.
    L.Rep.Prepare();
    TQRPrintout *Prepared = L.Rep.Printout();
    P.setPrintRange(QPrinter::PageRange);
    P.setFromTo(2, 2);
    L.Rep.Print();
    EXPECT_EQ(L.Rep.Printout(), Prepared);
    EXPECT_EQ(PdfPageCount(F), 1);
    EXPECT_TRUE(PdfToText(F).contains(U("Страница 2")));
    P.setCopyCount(2);
    L.Rep.Print();
    const QStringList Pages = PdfToText(F).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(Pages.size(), 2);
    EXPECT_TRUE(Pages[1].contains(U("Страница 2")));

    P.setOutputFileName(Dir.filePath(QStringLiteral("no/such/folder/x.pdf")));
    EXPECT_THROW(L.Rep.Print(), Exception);
}

namespace {

// F holds the whole 600-row report: a sound PDF of its pages, the first
// and the last with their numbers, the last with the summary and last row.
void ExpectWholeReport(const QString &F)
{
    QFile Out(F);
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(PdfDataComplete(Out));
    Out.close();
    const int Pages = PdfPageCount(F);
    EXPECT_GE(Pages, 10);
    const QStringList Text = PdfToText(F).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(Text.size(), Pages);
    EXPECT_TRUE(Text.constFirst().contains(U("Страница 1")));
    EXPECT_TRUE(Text.constLast().contains(U("Страница %1").arg(Pages)));
    EXPECT_TRUE(Text.constLast().contains(U("Всего записей: 600")));
    EXPECT_TRUE(Text.constLast().contains(U("Строка номер 600")));
}

} // namespace

TEST_F(ReportTest, CancelledPrintLeavesNoFileAndTheNextPrintIsWhole)
{
    // As both programs do first: a full file system fails a write instead
    // of ending the process.
    PrepareProcess();
    const struct {
        const char *What;
        rlim_t Room; // 0: no limit
    } Cases[] = {
        {"room on disk", 0},
        {"disk full while printing", 4096},
    };
    int N = 0;
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        TListing L(600);
        QPrinter &P = L.Rep.Printer();
        P.setOutputFormat(QPrinter::PdfFormat);
        const QString F = Pdf(QStringLiteral("cancel%1.pdf").arg(++N));
        P.setOutputFileName(F);

        // "Отмена" once eight pages of a dozen are printed: past the first
        // writes to the file, which is written beside its name.
        const QStringList Before = FolderFiles(Dir.path());
        qint64 SizeAtCancel = -1;
        QString Message;
        {
            TPrintCanceller Cancel(8, [&] { SizeAtCancel = SizeOfNewFiles(Dir.path(), Before); });
            if (C.Room) {
                TFileSizeLimit Full(C.Room);
                ASSERT_TRUE(Full.Ok());
                Message = MessageOf([&] { L.Rep.Print(); });
            } else {
                Message = MessageOf([&] { L.Rep.Print(); });
            }
            ASSERT_TRUE(Cancel.Pressed());
            EXPECT_EQ(Cancel.PagesShown(), 8);
        }
        if (C.Room) {
            EXPECT_EQ(SizeAtCancel, qint64(C.Room)) << "the file system is full before the cancel";
        }
        // The user stopped it: no message, and nothing that looks like the
        // report, whole or cut.
        EXPECT_EQ(Message.toStdString(), "");
        EXPECT_FALSE(QFile::exists(F)) << QFileInfo(F).size();
        EXPECT_EQ(FolderFiles(Dir.path()), Before);
        EXPECT_NE(P.printerState(), QPrinter::Active);
        EXPECT_EQ(P.outputFileName(), F);

        // The next print, with room, is the whole report.
        EXPECT_EQ(MessageOf([&] { L.Rep.Print(); }).toStdString(), "");
        ExpectWholeReport(F);
    }
}

// A print onto an earlier PDF file: the earlier file stays, every byte of
// it, until the new one is whole; a print that fails or is stopped leaves
// nothing else in the folder.
TEST_F(ReportTest, PrintOntoAPdfFileKeepsTheOldFileUntilTheNewOneIsWhole)
{
    // As both programs do first: a full file system fails a write instead
    // of ending the process.
    PrepareProcess();
    TListing L(5);
    QPrinter &P = L.Rep.Printer();
    P.setOutputFormat(QPrinter::PdfFormat);
    const QString F = Pdf(QStringLiteral("listing.pdf"));
    P.setOutputFileName(F);
    ASSERT_EQ(MessageOf([&] { L.Rep.Print(); }).toStdString(), "");
    ASSERT_EQ(PdfPageCount(F), 1);
    ASSERT_TRUE(QFile::setPermissions(F, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const auto Bytes = [](const QString &Name) {
        QFile In(Name);
        return In.open(QIODevice::ReadOnly) ? In.readAll() : QByteArray();
    };
    const QByteArray Old = Bytes(F);
    ASSERT_FALSE(Old.isEmpty());
    const QStringList Before = FolderFiles(Dir.path());
    ASSERT_EQ(Before, QStringList{QStringLiteral("listing.pdf")});

    L.Count = 600;
    const struct {
        const char *What;
        rlim_t Room;   // 0: no limit
        int CancelAt;  // "Отмена" once this many pages are printed; 0: never
        QString Message;
    } Cases[] = {
        // The file system's refusal after the message: not the printer's fault.
        {"disk full while printing", 4096, 0, U("Принтер не готов к печати: ") + SystemReason(EFBIG)},
        {"cancelled", 0, 8, QString()},
        {"cancelled on a full disk", 4096, 8, QString()},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        QString Message;
        {
            std::unique_ptr<TPrintCanceller> Cancel;
            if (C.CancelAt)
                Cancel = std::make_unique<TPrintCanceller>(C.CancelAt);
            std::unique_ptr<TFileSizeLimit> Full;
            if (C.Room) {
                Full = std::make_unique<TFileSizeLimit>(C.Room);
                ASSERT_TRUE(Full->Ok());
            }
            Message = MessageOf([&] { L.Rep.Print(); });
            if (Cancel) {
                EXPECT_TRUE(Cancel->Pressed());
            }
        }
        EXPECT_EQ(Message.toStdString(), C.Message.toStdString());
        EXPECT_EQ(Bytes(F), Old) << "the earlier file is now " << QFileInfo(F).size() << " bytes";
        EXPECT_EQ(FolderFiles(Dir.path()), Before);
        EXPECT_NE(P.printerState(), QPrinter::Active);
        EXPECT_EQ(P.outputFileName(), F);
    }

    // A print that ends well replaces the file, which keeps its mode.
    EXPECT_EQ(MessageOf([&] { L.Rep.Print(); }).toStdString(), "");
    EXPECT_EQ(FolderFiles(Dir.path()), Before);
    const QFileDevice::Permissions ForAnyUser =
        ~QFileDevice::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    EXPECT_EQ(QFileInfo(F).permissions() & ForAnyUser, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ExpectWholeReport(F);

    // Through a link: the file it names is replaced, and the link stays.
    const QString Link = Pdf(QStringLiteral("link.pdf"));
    ASSERT_TRUE(QFile::link(F, Link));
    L.Count = 5;
    P.setOutputFileName(Link);
    EXPECT_EQ(MessageOf([&] { L.Rep.Print(); }).toStdString(), "");
    EXPECT_TRUE(QFileInfo(Link).isSymLink());
    EXPECT_EQ(PdfPageCount(F), 1);
    EXPECT_EQ(FolderFiles(Dir.path()), (QStringList{QStringLiteral("link.pdf"), QStringLiteral("listing.pdf")}));
}

namespace {

QByteArray BytesOf(const QString &Path)
{
    QFile In(Path);
    return In.open(QIODevice::ReadOnly) ? In.readAll() : QByteArray();
}

// The 5-row listing printed into Name: the message of the print, empty
// when it went well.
QString PrintInto(TListing &L, const QString &Name)
{
    QPrinter &P = L.Rep.Printer();
    P.setOutputFormat(QPrinter::PdfFormat);
    P.setOutputFileName(Name);
    return MessageOf([&] { L.Rep.Print(); });
}

// Name holds the whole 5-row listing.
void ExpectWholeListing(const QString &Name)
{
    QFile Out(Name);
    ASSERT_TRUE(Out.open(QIODevice::ReadOnly)) << Name.toStdString();
    EXPECT_TRUE(PdfDataComplete(Out));
    Out.close();
    EXPECT_EQ(PdfPageCount(Name), 1);
    const QString Text = PdfToText(Name);
    EXPECT_TRUE(Text.contains(U("Строка номер 5")));
    EXPECT_TRUE(Text.contains(U("Всего записей: 5")));
}

} // namespace

// On a folder a team shares: the file the printer writes is private from its
// first moment, and is given the access of the file it replaces (or of a new
// file in that folder) before the printer writes to it.
TEST_F(ReportTest, APrintedPdfFileIsPrivateUntilItHasTheOldFilesAccess)
{
    using namespace aclbytes;
    PrepareProcess();
    const TUmask Mask(022);
    // A colleague, uid 4201, may read and write what is made new here.
    const QByteArray Default = Acl({{kUserObj, 7, kNoId}, {kUser, 6, 4201}, {kGroupObj, 5, kNoId},
                                    {kMask, 7, kNoId}, {kOther, 5, kNoId}});
    // The colleague may read the old file: 0640.
    const QByteArray OldAcl = Acl({{kUserObj, 6, kNoId}, {kUser, 4, 4201}, {kGroupObj, 4, kNoId},
                                   {kMask, 4, kNoId}, {kOther, 0, kNoId}});
    const gid_t Team = asuser::IsRoot() ? 4202 : ::getegid();
    const struct {
        const char *What;
        bool FolderDefault;
        int OldMode; // -1: no old file
        bool OldHasAcl;
        bool ColleagueReads; // uid 4201 may open the printed file
    } Cases[] = {
        {"a new file", false, -1, false, true},
        {"the old file's mode and group", false, 0640, false, false},
        {"the old file's ACL", false, 0640, true, true},
        {"an old file without an ACL in a folder with a default", true, 0604, false, true},
        {"a new file in a folder with a default", true, -1, false, true},
    };
    int N = 0;
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        // Another user may reach the folder: only the file's own access
        // keeps them out.
        const QString Folder = Dir.filePath(QStringLiteral("team%1").arg(++N));
        ASSERT_TRUE(QDir().mkdir(Folder));
        const QByteArray FolderName = QFile::encodeName(Folder);
        ASSERT_EQ(::chmod(Dir.path().toLocal8Bit().constData(), 0755), 0);
        ASSERT_EQ(::chmod(FolderName.constData(), 0755), 0);
        if (C.FolderDefault && !SetXattr(FolderName, kDefault, Default))
            GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
        const QString F = Folder + QStringLiteral("/listing.pdf");
        const QByteArray FName = QFile::encodeName(F);
        TListing L(5);
        struct stat Want {};
        QByteArray WantAcl;
        if (C.OldMode >= 0) {
            ASSERT_EQ(PrintInto(L, F).toStdString(), "");
            ASSERT_EQ(::removexattr(FName.constData(), kAccess) == 0 || errno == ENODATA, true);
            ASSERT_EQ(::chmod(FName.constData(), mode_t(C.OldMode)), 0);
            ASSERT_EQ(::chown(FName.constData(), uid_t(-1), Team), 0);
            if (C.OldHasAcl && !SetXattr(FName, kAccess, OldAcl))
                GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
            Want = StatOf(F);
            WantAcl = XattrOf(FName, kAccess);
        } else {
            // What any program's new file in this folder gets.
            const QByteArray Ref = FolderName + "/reference";
            const int Fd = ::open(Ref.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            ASSERT_GE(Fd, 0);
            ::close(Fd);
            Want = StatOf(QFile::decodeName(Ref));
            WantAcl = XattrOf(Ref, kAccess);
            ASSERT_EQ(::unlink(Ref.constData()), 0);
        }
        EXPECT_EQ(WantAcl != "<none>", C.OldHasAcl || (C.FolderDefault && C.OldMode < 0));

        QString Message;
        {
            const freshwatch::TWatch Watch(true);
            Message = PrintInto(L, F);
        }
        EXPECT_EQ(Message.toStdString(), "");
        const auto &Made = freshwatch::Made();
        ASSERT_EQ(Made.size(), 1u) << "the print made no file of its own beside the target";
        EXPECT_TRUE(Made[0].Path.startsWith(FName + '.')) << Made[0].Path.toStdString();
        EXPECT_EQ(Made[0].Mode, mode_t(0600));
        EXPECT_EQ(Made[0].Uid, ::geteuid());
        if (asuser::IsRoot()) {
            EXPECT_TRUE(Made[0].OtherTried);
            EXPECT_FALSE(Made[0].OtherOpened) << "uid 4201 opened the file while it was made";
            // The same look sees the access the file has in the end.
            EXPECT_EQ(freshwatch::OtherCanOpen(FName), C.ColleagueReads);
        }

        const struct stat Is = StatOf(F);
        EXPECT_TRUE(S_ISREG(Is.st_mode));
        EXPECT_EQ(Is.st_mode & 07777, Want.st_mode & 07777) << std::oct << (Is.st_mode & 07777);
        EXPECT_EQ(Is.st_gid, Want.st_gid);
        EXPECT_EQ(XattrOf(FName, kAccess).toHex().toStdString(), WantAcl.toHex().toStdString());
        EXPECT_EQ(FolderFiles(Folder), QStringList{QStringLiteral("listing.pdf")});
        ExpectWholeListing(F);
    }
}

// A name as long as the folders take, and a link that names no file yet:
// the print makes the file the link names, and the link stays.
TEST_F(ReportTest, PrintTakesLongNamesAndMakesTheFileALinkNames)
{
    const QString Long = U("о").repeated(123) + QStringLiteral(".pdf");
    ASSERT_EQ(QFile::encodeName(Long).size(), 250);
    const struct {
        const char *What;
        QString Name;     // printed to
        QString LinkedTo; // the link Name is, to a file not there yet; empty: none
    } Cases[] = {
        {"a name of 250 bytes", Long, QString()},
        {"a link to no file yet", QStringLiteral("out.pdf"), QStringLiteral("made.pdf")},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        QTemporaryDir Folder;
        ASSERT_TRUE(Folder.isValid());
        const QString F = Folder.filePath(C.Name);
        if (!C.LinkedTo.isEmpty()) {
            ASSERT_EQ(::symlink(QFile::encodeName(C.LinkedTo).constData(), QFile::encodeName(F).constData()), 0);
        }
        TListing L(5);
        EXPECT_EQ(PrintInto(L, F).toStdString(), "");
        if (C.LinkedTo.isEmpty()) {
            EXPECT_EQ(FolderFiles(Folder.path()), QStringList{C.Name});
            ExpectWholeListing(F);
        } else {
            EXPECT_TRUE(QFileInfo(F).isSymLink());
            EXPECT_EQ(QFileInfo(F).symLinkTarget(), Folder.filePath(C.LinkedTo));
            EXPECT_EQ(FolderFiles(Folder.path()), (QStringList{C.LinkedTo, C.Name}));
            ExpectWholeListing(Folder.filePath(C.LinkedTo));
        }
    }
}

namespace {

// Another user who may write the folder puts a link to Victim at the name
// of the file a print has just made.
QByteArray GVictim;
int GPlanted = 0;

void PlantLink(const QByteArray &Path, int)
{
    if (::unlink(Path.constData()) == 0 && ::symlink(GVictim.constData(), Path.constData()) == 0)
        ++GPlanted;
}

} // namespace

// Qt's PDF engine opens its file by name. A link put at that name after the
// print made its file must not lead the print into another file: the print
// writes only the file it made. That file no longer has a name of its own,
// so it cannot take the target's place: the print fails, saying why, and the
// old file stays.
TEST_F(ReportTest, PrintWritesNothingThroughALinkPutAtItsFileName)
{
    TListing L(5);
    const QString F = Pdf(QStringLiteral("listing.pdf"));
    ASSERT_EQ(PrintInto(L, F).toStdString(), "");
    const QByteArray Old = BytesOf(F);
    const QString Victim = Pdf(QStringLiteral("victim.txt"));
    const QByteArray VictimBytes("a colleague's own file\n");
    {
        QFile V(Victim);
        ASSERT_TRUE(V.open(QIODevice::WriteOnly));
        ASSERT_EQ(V.write(VictimBytes), VictimBytes.size());
    }
    GVictim = QFile::encodeName(Victim);
    GPlanted = 0;
    QString Message;
    TFreshFile::SetOnMade(&PlantLink);
    Message = PrintInto(L, F);
    TFreshFile::SetOnMade(nullptr);
    ASSERT_EQ(GPlanted, 1) << "the print made no file of its own beside the target";
    EXPECT_TRUE(Message.startsWith(U("Принтер не готов к печати: "))) << Message.toStdString();
    EXPECT_EQ(BytesOf(Victim), VictimBytes);
    EXPECT_EQ(BytesOf(F), Old);
    EXPECT_FALSE(QFileInfo(F).isSymLink());
    // Only the planted link is left beside them: it is not the print's.
    const QStringList After = FolderFiles(Dir.path());
    ASSERT_EQ(After.size(), 3) << After.join(u' ').toStdString();
    EXPECT_TRUE(After.contains(QStringLiteral("listing.pdf")) && After.contains(QStringLiteral("victim.txt")));

    // Left alone, the next print replaces the file.
    L.Count = 6;
    EXPECT_EQ(PrintInto(L, F).toStdString(), "");
    EXPECT_TRUE(PdfToText(F).contains(U("Всего записей: 6")));
    EXPECT_EQ(BytesOf(Victim), VictimBytes);
}

// A folder that may not be written to: the print fails, says why after its
// message, and the old file stays.
TEST_F(ReportTest, PrintIntoAFolderThatMayNotBeWrittenToSaysWhyAndKeepsTheOldFile)
{
    using namespace readonlyfolder;
    TListing L(5);
    const QString F = Pdf(QStringLiteral("listing.pdf"));
    ASSERT_EQ(PrintInto(L, F).toStdString(), "");
    const QByteArray Old = BytesOf(F);
    L.Count = 6;
    const QString Message = InReadOnlyFolder(Dir.path(), F, [&] { return PrintInto(L, F); });
    if (Message == kUnreachable)
        GTEST_SKIP() << "the unprivileged user cannot reach " << Dir.path().toStdString();
    ASSERT_NE(Message, kFolderWritable) << "the folder may still be written to";
    ASSERT_NE(Message, kNoChild) << "the read-only folder could not be set up";
    EXPECT_EQ(Message.toStdString(), (U("Принтер не готов к печати: ") + SystemReason(EACCES)).toStdString());
    EXPECT_EQ(BytesOf(F), Old);
    EXPECT_EQ(FolderFiles(Dir.path()), QStringList{QStringLiteral("listing.pdf")});
}
