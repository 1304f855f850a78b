// The preview: a printout shown page by page at a zoom, in a scroll view and
// in the standard preview window.
#include "report/qrctrls.h"
#include "common/utext.h"
#include "report/qrpreview.h"
#include "report/quickrep.h"
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// A report of Pages pages, each page saying its number in big letters.
struct TPagedReport {
    TQuickRep Rep;
    int Left = 0;
    explicit TPagedReport(int Pages)
    {
        auto *Detail = new TQRBand(&Rep, TQRBandType::rbDetail, 250);
        auto *L = new TQRLabel(Detail);
        L->Font.setPointSize(40);
        L->SetBounds(0, 0, 150, 30);
        // Resetting Left here makes each Prepare start again from page one, so a report can be
        // prepared more than once.
        Rep.BeforePrint = [this, Pages](TQuickRep &, bool &) { Left = Pages; };
        Rep.OnNeedData = [this, L, Pages](TQuickRep &, bool &More) {
            L->SetCaption(U("Лист %1").arg(Pages - Left + 1));
            // For Pages = 3, the calls go Left 3→2, 2→1 and 1→0 with More true, captions 1 to 3.
            // The fourth call sees 0 > 0, so More is false and its caption 4 is never printed.
            // Each 250 mm band fills a page, giving three pages.
            More = Left-- > 0;
        };
    }
};

// Counts every pixel of the image whose grey level is below 100, taken as ink.
int DarkPixels(const QImage &Img)
{
    int N = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < Img.width(); ++X)
            if (qGray(Img.pixel(X, Y)) < 100)
                ++N;
    return N;
}

} // namespace

TEST(Preview, ZoomLaysThePageOutAgain)
{
    TPagedReport R(3);
    R.Rep.Prepare();
    TQRPreview View;
    View.resize(600, 500);
    View.show();
    View.SetPrintout(R.Rep.Printout());
    QWidget *Page = View.widget();
    ASSERT_NE(Page, nullptr);

    const double MMW = 210, MMH = 297;
    // Screen pixels per millimetre. At 96 dpi this is about 3.78, so zoom 50 gives an A4 page
    // about 397 px wide.
    const double Base = View.logicalDpiX() / 25.4;
    for (int Z : {50, 72, 100, 200}) {
        View.SetZoom(Z);
        EXPECT_EQ(View.Zoom(), Z);
        // Expected width: the page's millimetres times pixels per mm times the zoom fraction, plus
        // one Gap on each side and 4 px more, within 2 px.
        EXPECT_NEAR(Page->width(), MMW * Base * Z / 100 + 2 * TQRPreview::Gap + 4, 2.0) << Z;
        EXPECT_NEAR(Page->height(), MMH * Base * Z / 100 + 2 * TQRPreview::Gap + 4, 2.0) << Z;
    }

    View.ZoomToFit();
    const QSize V = View.maximumViewportSize();
    EXPECT_LE(Page->width(), V.width());
    EXPECT_LE(Page->height(), V.height());
    // The page is taller than the viewport is in proportion, so fitting the whole page lets the
    // height decide and fill it to within 10 px.
    EXPECT_GT(Page->height(), V.height() - 10); // a tall page: the height decides
    View.ZoomToWidth();
    EXPECT_LE(Page->width(), V.width());
    // Fitting to width leaves the page within 40 px of the viewport's width, and taller than the
    // viewport.
    EXPECT_GT(Page->width(), V.width() - 40);
    EXPECT_GT(Page->height(), V.height());
    // Back to a fixed zoom after fitting.
    View.SetZoom(72);
    EXPECT_EQ(View.Zoom(), 72);
    // A fixed zoom set after fitting goes back to the plain formula; 72 % is 0.72.
    EXPECT_NEAR(Page->width(), MMW * Base * 0.72 + 2 * TQRPreview::Gap + 4, 2.0);
}

TEST(Preview, NavigatesPagesAndShowsTheirContents)
{
    TPagedReport R(3);
    R.Rep.Prepare();
    ASSERT_EQ(R.Rep.Printout()->PageCount(), 3);
    TQRPreview View;
    View.resize(500, 400);
    int Changes = 0;
    View.OnChange = [&] { ++Changes; };
    // With no printout there is no current page, so PageNumber is 0.
    EXPECT_EQ(View.PageNumber(), 0);
    View.SetPrintout(R.Rep.Printout());
    EXPECT_GT(Changes, 0);
    EXPECT_EQ(View.PageCount(), 3);
    EXPECT_EQ(View.PageNumber(), 1);
    View.NextPage();
    View.NextPage();
    View.NextPage();
    // The third NextPage from page 1 would pass the last page, and the view stays on page 3.
    EXPECT_EQ(View.PageNumber(), 3);
    View.PriorPage();
    EXPECT_EQ(View.PageNumber(), 2);
    View.FirstPage();
    View.PriorPage();
    // PriorPage on the first page stays on page 1.
    EXPECT_EQ(View.PageNumber(), 1);
    View.LastPage();
    EXPECT_EQ(View.PageNumber(), 3);

    // The page widget paints the page: white paper with the text on it.
    View.SetZoom(50);
    const QImage Img = View.widget()->grab().toImage();
    EXPECT_GT(DarkPixels(Img), 200);
    // A point Gap + 5 px from the left and Gap + 10 px from the bottom lies on the paper, below
    // the text, so it must be white.
    EXPECT_EQ(Img.pixelColor(TQRPreview::Gap + 5, Img.height() - TQRPreview::Gap - 10), QColor(Qt::white));
}

TEST(Preview, FreedPrintoutUnlinksTheView)
{
    TPagedReport R(2);
    R.Rep.Prepare();
    TQRPreview View;
    View.SetPrintout(R.Rep.Printout());
    View.NextPage();
    ASSERT_EQ(View.PageNumber(), 2);
    // Freeing the printout must clear the view's pointer to it. After that, navigation, zoom and
    // painting act on no pages.
    R.Rep.FreePrintout();
    EXPECT_EQ(View.Printout(), nullptr);
    EXPECT_EQ(View.PageCount(), 0);
    EXPECT_EQ(View.PageNumber(), 0);
    const QImage Img = View.widget()->grab().toImage(); // paints nothing, no crash
    EXPECT_EQ(DarkPixels(Img), 0);
    View.NextPage();
    View.ZoomToFit();
    EXPECT_EQ(View.PageNumber(), 0);
}

TEST(Preview, StandardWindowRunsTheReportAndNavigates)
{
    TPagedReport R(4);
    int Runs = 0;
    // The wrapper keeps the original handler so that Left is still reset while runs are counted.
    auto Inner = R.Rep.BeforePrint;
    R.Rep.BeforePrint = [&](TQuickRep &S, bool &P) {
        ++Runs;
        Inner(S, P);
    };
    QString Seen, AfterNext, AfterLast;
    int ZoomBefore = 0, ZoomAfterFit = 0;
    bool Ran = false;
    // A zero timer fires only once Preview's modal dialog is running its event loop. It finds the
    // controls by object name and presses PreviewClose so that Preview returns. With no modal
    // dialog it leaves Ran false.
    QTimer::singleShot(0, [&] {
        auto *Dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!Dlg)
            return;
        Ran = true;
        auto *Label = Dlg->findChild<QLabel *>(QStringLiteral("PreviewPageLabel"));
        auto *View = Dlg->findChild<TQRPreview *>(QStringLiteral("Preview"));
        if (Label && View) {
            Seen = Label->text();
            QTest::mouseClick(Dlg->findChild<QPushButton *>(QStringLiteral("PreviewNext")), Qt::LeftButton);
            AfterNext = Label->text();
            QTest::mouseClick(Dlg->findChild<QPushButton *>(QStringLiteral("PreviewLast")), Qt::LeftButton);
            AfterLast = Label->text();
            ZoomBefore = View->Zoom();
            QTest::mouseClick(Dlg->findChild<QPushButton *>(QStringLiteral("PreviewFit")), Qt::LeftButton);
            ZoomAfterFit = View->Zoom();
        }
        QTest::mouseClick(Dlg->findChild<QPushButton *>(QStringLiteral("PreviewClose")), Qt::LeftButton);
    });
    R.Rep.Preview();
    ASSERT_TRUE(Ran);
    // Showing the window runs the report exactly once.
    EXPECT_EQ(Runs, 1);
    EXPECT_EQ(Seen, U("Страница 1 из 4"));
    EXPECT_EQ(AfterNext, U("Страница 2 из 4"));
    EXPECT_EQ(AfterLast, U("Страница 4 из 4"));
    EXPECT_EQ(ZoomBefore, 100);
    // Fitting moves the zoom away from the window's starting 100 %.
    EXPECT_NE(ZoomAfterFit, 100);
    // The window's own printout is gone with it; the report's stays unset.
    EXPECT_EQ(R.Rep.Printout(), nullptr);
}
