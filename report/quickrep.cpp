/*
 * Implements report components, bands and the report run, which lays bands out into the pages of a
 * prepared printout, and the report's print, preview and PDF export. Run gathers the report's
 * direct children: the first band of each type, plus loose printables that go on every page. It
 * builds pages through NewPage and Place, asking OnNeedData once per detail row. Print, Preview
 * and ExportToPdf each run the report into a fresh printout of their own, then hand it to PrintTo
 * or to the preview dialog. FPageNumber and FRunTime are reset at the start of each run; FPrinter
 * is created on first use and reused.
 */
#include "report/quickrep.h"
#include "common/exceptions.h"
#include "common/savewhole.h"
#include "report/qrpreview.h"
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <algorithm>

// ---------------------------------------------------------------------------
// Components

TQRComponent::TQRComponent(QObject *Owner) : QObject(Owner) {}

TQuickRep *TQRComponent::Report() const
{
    // Walks the QObject parent chain starting at the object itself, so a report returns itself;
    // nullptr when no ancestor is a TQuickRep.
    for (QObject *O = const_cast<TQRComponent *>(this); O; O = O->parent())
        if (auto *R = dynamic_cast<TQuickRep *>(O))
            return R;
    return nullptr;
}

TQRPrintable::TQRPrintable(QObject *Owner) : TQRComponent(Owner) {}

void TQRPrintable::SetBounds(double Left, double Top, double Width, double Height)
{
    // A negative width or height becomes zero; the position is kept as given.
    FSize = QRectF(Left, Top, std::max(0.0, Width), std::max(0.0, Height));
}

void TQRPrintable::DrawFrame(TQRPrinter &Printer, const QRectF &Rect, const TQRFrame &Frame)
{
    if (!Frame.Any())
        return;
    QPainter &C = Printer.Canvas();
    C.setPen(Printer.PagePen(Frame.Color, Frame.Width, Frame.Style));
    // Millimetres become device pixels through the printer's origin and scale, so the lines match
    // the drawing at any zoom or resolution.
    const QRectF R = Printer.RectPx(Rect);
    if (Frame.DrawTop)
        C.drawLine(QLineF(R.topLeft(), R.topRight()));
    if (Frame.DrawRight)
        C.drawLine(QLineF(R.topRight(), R.bottomRight()));
    if (Frame.DrawBottom)
        C.drawLine(QLineF(R.bottomLeft(), R.bottomRight()));
    if (Frame.DrawLeft)
        C.drawLine(QLineF(R.topLeft(), R.bottomLeft()));
}

// ---------------------------------------------------------------------------
// Bands

TQRBand::TQRBand(TQuickRep *Report, TQRBandType Type, double Height)
    : TQRComponent(Report), FType(Type), FHeight(std::max(0.0, Height))
{
}

double TQRBand::NeededHeight() const
{
    // Never below the fixed height. With AutoStretch, each direct printable child can raise it to
    // its bottom: band 8, child at Top 2 needing 10 gives 12.
    double H = FHeight;
    if (FAutoStretch)
        for (QObject *O : children())
            if (auto *P = dynamic_cast<TQRPrintable *>(O))
                H = std::max(H, P->Top() + P->NeededHeight());
    return H;
}

void TQRBand::Print(TQRPage &Page, double X, double Y)
{
    for (QObject *O : children())
        if (auto *P = dynamic_cast<TQRPrintable *>(O))
            P->Print(Page, X, Y);
}

// ---------------------------------------------------------------------------
// Report

TQuickRep::TQuickRep(QObject *Owner)
    : TQRComponent(Owner),
      FLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter),
      FFont(QStringLiteral("Arial"), 10)
{
}

TQuickRep::~TQuickRep() = default;

void TQuickRep::SetPage(QPageSize::PageSizeId Paper, QPageLayout::Orientation Orientation, const QMarginsF &Margins)
{
    // The minimum margins are set to zero so that the layout keeps the requested margins instead
    // of limiting them to a minimum.
    FLayout = QPageLayout(QPageSize(Paper), Orientation, QMarginsF(), QPageLayout::Millimeter);
    FLayout.setMinimumMargins(QMarginsF());
    FLayout.setMargins(Margins);
    if (FPrinter)
        FPrinter->setPageLayout(QPageLayout(FLayout.pageSize(), Orientation, QMarginsF()));
}

double TQuickRep::PageWidth() const { return FLayout.fullRect(QPageLayout::Millimeter).width(); }
double TQuickRep::PageHeight() const { return FLayout.fullRect(QPageLayout::Millimeter).height(); }

void TQuickRep::FreePrintout() { FPrintout.reset(); }

void TQuickRep::Prepare()
{
    // The old printout goes before the run, so a handler that throws leaves none.
    FPrintout.reset();
    auto Out = std::make_unique<TQRPrintout>(FLayout);
    Run(*Out);
    FPrintout = std::move(Out);
}

void TQuickRep::Run(TQRPrintout &Out)
{
    FPageNumber = 0;
    FRunTime = QDateTime::currentDateTime();
    bool PrintReport = true;
    if (BeforePrint)
        BeforePrint(*this, PrintReport);
    if (!PrintReport)
        return;

    // One slot per TQRBandType: the first band of each type among the children wins, and later
    // ones of the same type are ignored.
    TQRBand *Bands[6] = {};
    std::vector<TQRPrintable *> OnPage;
    for (QObject *O : children()) {
        if (auto *B = dynamic_cast<TQRBand *>(O)) {
            TQRBand *&Slot = Bands[int(B->BandType())];
            if (!Slot)
                Slot = B;
        } else if (auto *P = dynamic_cast<TQRPrintable *>(O)) {
            OnPage.push_back(P);
        }
    }
    TQRBand *Title = Bands[int(TQRBandType::rbTitle)];
    TQRBand *Header = Bands[int(TQRBandType::rbPageHeader)];
    TQRBand *ColHeader = Bands[int(TQRBandType::rbColumnHeader)];
    TQRBand *Detail = Bands[int(TQRBandType::rbDetail)];
    TQRBand *Summary = Bands[int(TQRBandType::rbSummary)];
    TQRBand *Footer = Bands[int(TQRBandType::rbPageFooter)];

    const QMarginsF M = Margins();
    const double X0 = M.left();
    const double Top = M.top();
    const double Bottom = PageHeight() - M.bottom();
    // The footer's top, which body bands must stay above. For A4 portrait with a 10 mm bottom
    // margin and a 15 mm footer: Bottom 287, Limit 272.
    const double Limit = Bottom - (Footer ? Footer->Height() : 0.0);

    TQRPage *Page = nullptr;
    double Y = Top;
    bool PageHasBody = false;

    auto ClosePage = [&](bool Last) {
        // Each page that a new page closes gets the footer; the last page gets it only with
        // LastPageFooter.
        if (Page && Footer && (!Last || LastPageFooter))
            Footer->Print(*Page, X0, Limit);
    };
    auto NewPage = [&] {
        ClosePage(false);
        Page = &Out.AddPage();
        ++FPageNumber;
        Y = Top;
        PageHasBody = false;
        for (TQRPrintable *P : OnPage)
            P->Print(*Page, X0, Top);
        // Order on a page: page-level printables, then the header (on page 1 only with
        // FirstPageHeader), the title on page 1, and the column header.
        if (Header && (FPageNumber > 1 || FirstPageHeader)) {
            Header->Print(*Page, X0, Y);
            Y += Header->NeededHeight();
        }
        if (Title && FPageNumber == 1) {
            Title->Print(*Page, X0, Y);
            Y += Title->NeededHeight();
        }
        if (ColHeader) {
            ColHeader->Print(*Page, X0, Y);
            Y += ColHeader->NeededHeight();
        }
    };
    // A band that does not fit goes to a new page; one taller than a whole
    // page is printed anyway, so that the run always ends.
    auto Place = [&](TQRBand *B) {
        const double H = B->NeededHeight();
        // The 1e-6 absorbs rounding. With Y 260, H 15 and Limit 272, 275 exceeds the limit and a
        // new page starts. A page without body keeps the band, so an oversized band cannot loop.
        if (Y + H > Limit + 1e-6 && PageHasBody)
            NewPage();
        B->Print(*Page, X0, Y);
        Y += H;
        PageHasBody = true;
    };

    NewPage();
    int Rows = 0;
    if (OnNeedData) {
        for (;;) {
            bool More = false;
            OnNeedData(*this, More);
            if (!More)
                break;
            ++Rows;
            if (Detail)
                Place(Detail);
        }
    }
    // The page already begun is dropped, leaving no pages, so printing starts nothing and export
    // writes no file.
    if (Rows == 0 && !PrintIfEmpty) {
        Out.Clear();
        FPageNumber = 0;
        return;
    }
    if (Summary)
        Place(Summary);
    ClosePage(true);
}

QPrinter &TQuickRep::Printer()
{
    if (!FPrinter) {
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Full-page mode puts the painter's origin at the paper corner, so PrintTo draws with no
        // offset.
        FPrinter->setFullPage(true);
        FPrinter->setPageLayout(QPageLayout(FLayout.pageSize(), FLayout.orientation(), QMarginsF()));
    }
    return *FPrinter;
}

bool TQuickRep::PrinterSetup(QWidget *Parent)
{
    QPrintDialog Dlg(&Printer(), Parent);
    // The dialog only keeps its choices for later prints, so its accept
    // button says OK as Qt's own OK buttons do (in the desktop's language),
    // not Qt's "Print", which promises a print that does not come.
    if (auto *Buttons = Dlg.findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly))
        if (QPushButton *Accept = Buttons->button(QDialogButtonBox::Ok)) {
            const QDialogButtonBox Standard(QDialogButtonBox::Ok);
            Accept->setText(Standard.button(QDialogButtonBox::Ok)->text());
        }
    return Dlg.exec() == QDialog::Accepted;
}

void TQuickRep::Print(QWidget *Parent)
{
    TQRPrintout Out(FLayout);
    Run(Out);
    QPrinter &P = Printer();
    int From = 0, To = 0;
    // Only an explicit page range limits the pages; 0 and 0 mean all pages.
    if (P.printRange() == QPrinter::PageRange) {
        From = P.fromPage();
        To = P.toPage();
    }
    // The maximum is at least 1, so a run with no pages still has a valid range.
    QProgressDialog Progress(QString::fromUtf8("Печать..."), QString::fromUtf8("Отмена"), 0,
                             std::max(1, Out.PageCount()), Parent);
    Progress.setWindowModality(Qt::WindowModal);
    Progress.setMinimumDuration(0);
    QString Reason;
    const bool Ok = Out.PrintTo(
        P, From, To,
        [&Progress](int Page) {
            // Pages done so far; processEvents lets a Cancel click arrive, and false stops
            // PrintTo, which then returns true, so no exception follows.
            Progress.setValue(Page - 1);
            QCoreApplication::processEvents();
            return !Progress.wasCanceled();
        },
        &Reason);
    Progress.reset();
    // The system's reason tells a full disk or a folder that may not be
    // written to from a printer that is not there.
    if (!Ok)
        throw Exception(WithReason(QString::fromUtf8("Принтер не готов к печати"), Reason));
}

void TQuickRep::Preview(QWidget *Parent)
{
    auto Out = std::make_unique<TQRPrintout>(FLayout);
    Run(*Out);
    // The dialog owns this printout; the report's prepared printout is left as it was.
    TQRPreviewDialog Dlg(*this, std::move(Out), Parent);
    Dlg.exec();
}

bool TQuickRep::ExportToPdf(const QString &FileName)
{
    TQRPrintout Out(FLayout);
    Run(Out);
    // No QPdfWriter is made, so no file is created.
    if (Out.PageCount() == 0)
        return true;
    QPdfWriter W(FileName);
    W.setResolution(1200);
    W.setPageLayout(QPageLayout(FLayout.pageSize(), FLayout.orientation(), QMarginsF()));
    // A QPdfWriter is no QPrinter, so this returns false only when painting could not start.
    return Out.PrintTo(W);
}
