/*
 * Shows a printout page by page on screen and wraps the view in a dialog with zoom, page and print
 * buttons. The preview scroll area holds a page widget. Relayout sizes that widget from the paper
 * size and the zoom, and its paintEvent has the printout paint the current page at the view's
 * pixels per millimetre. Each zoom, page or printout change goes through Relayout or
 * SetPageNumber, which repaint and call OnChange; the dialog uses that callback to refresh its
 * page label. The dialog owns the printout and gives the preview a plain pointer to it.
 */
#include "report/qrpreview.h"
#include "common/exceptions.h"
#include "report/quickrep.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
constexpr double MMPerInch = 25.4;
}

// The page itself, sized to the paper at the view's zoom.
class TQRPreviewPage : public QWidget {
public:
    // The widget is created without a parent; setWidget in the preview's constructor hands it to
    // the scroll area.
    explicit TQRPreviewPage(TQRPreview *View) : QWidget(nullptr), FView(View) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        TQRPrintout *Out = FView->Printout();
        // Nothing is drawn without a printout or pages; Relayout has then sized the widget 0 by 0.
        if (!Out || Out->PageCount() == 0)
            return;
        const double F = FView->PixelsPerMM();
        const QSizeF MM = Out->PaperSizeMM();
        // The paper sits Gap pixels in from the top-left corner. Relayout adds Gap on each side
        // plus 4 pixels, which leaves room for the shadow's 3-pixel offset.
        const QRectF Paper(TQRPreview::Gap, TQRPreview::Gap, MM.width() * F, MM.height() * F);
        // The shadow is filled first, so the paper covers it except for an offset strip at the
        // right and bottom.
        P.fillRect(Paper.translated(3, 3), QColor(0x60, 0x60, 0x60));
        P.fillRect(Paper, Qt::white);
        P.setRenderHint(QPainter::TextAntialiasing, true);
        // Both axes use one factor, taken from the horizontal logical dpi.
        Out->PaintPage(FView->FPageIndex, P, F, F, Paper.topLeft());
    }

private:
    TQRPreview *FView;
};

TQRPreview::TQRPreview(QWidget *Parent) : QScrollArea(Parent), FPage(new TQRPreviewPage(this))
{
    setBackgroundRole(QPalette::Dark);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The page keeps the size that Relayout gives it, so scroll bars appear once the zoomed paper
    // is larger than the viewport.
    setWidgetResizable(false);
    setWidget(FPage);
    Relayout();
}

void TQRPreview::SetPrintout(TQRPrintout *Printout)
{
    FPrintout = Printout;
    // A new printout always opens at its first page.
    FPageIndex = 0;
    Relayout();
}

int TQRPreview::Zoom() const { return int(std::lround(FZoom)); }

void TQRPreview::SetZoom(int Percent)
{
    // The zoom is held between 5 and 1000 percent. After the fitting zooms FZoom may be
    // fractional, and Zoom rounds it.
    FZoom = std::clamp(Percent, 5, 1000);
    Relayout();
}

// Example: at 96 dpi and 100% this is about 3.78 pixels per millimetre, so a 210 mm width spans
// about 794 pixels.
double TQRPreview::PixelsPerMM() const { return logicalDpiX() / MMPerInch * FZoom / 100.0; }

void TQRPreview::ZoomToFit()
{
    if (!FPrintout)
        return;
    const QSizeF MM = FPrintout->PaperSizeMM();
    const double Base = logicalDpiX() / MMPerInch;
    const QSize V = maximumViewportSize();
    // The 2 * Gap + 4 pixels that Relayout adds around the paper come off the viewport before the
    // division. The smaller of the two ratios makes the whole page fit.
    const double ZX = (V.width() - 2 * Gap - 4) / (MM.width() * Base);
    const double ZY = (V.height() - 2 * Gap - 4) / (MM.height() * Base);
    FZoom = std::clamp(std::min(ZX, ZY) * 100.0, 5.0, 1000.0);
    Relayout();
}

void TQRPreview::ZoomToWidth()
{
    if (!FPrintout)
        return;
    const QSizeF MM = FPrintout->PaperSizeMM();
    const double Base = logicalDpiX() / MMPerInch;
    // The vertical scroll bar's width is taken off, so the page still fits across when a long page
    // brings up that bar.
    const int W = maximumViewportSize().width() - verticalScrollBar()->sizeHint().width();
    FZoom = std::clamp((W - 2 * Gap - 4) / (MM.width() * Base) * 100.0, 5.0, 1000.0);
    Relayout();
}

int TQRPreview::PageCount() const { return FPrintout ? FPrintout->PageCount() : 0; }

// The page number shown is 1-based, and 0 when there are no pages.
int TQRPreview::PageNumber() const { return PageCount() > 0 ? FPageIndex + 1 : 0; }

void TQRPreview::SetPageNumber(int Number)
{
    if (PageCount() == 0)
        return;
    // Example: with 5 pages, Number 0 shows page 1 and Number 9 shows page 5. A page change only
    // repaints, since the size stays the same.
    FPageIndex = std::clamp(Number, 1, PageCount()) - 1;
    FPage->update();
    if (OnChange)
        OnChange();
}

void TQRPreview::Relayout()
{
    QSize S(0, 0);
    if (FPrintout && FPrintout->PageCount() > 0) {
        const QSizeF MM = FPrintout->PaperSizeMM();
        const double F = PixelsPerMM();
        // Rounding up makes the widget cover the whole scaled paper.
        S = QSize(int(std::ceil(MM.width() * F)) + 2 * Gap + 4, int(std::ceil(MM.height() * F)) + 2 * Gap + 4);
    }
    FPage->resize(S);
    FPage->update();
    if (OnChange)
        OnChange();
}

// ---------------------------------------------------------------------------

TQRPreviewDialog::TQRPreviewDialog(TQuickRep &Report, std::unique_ptr<TQRPrintout> Printout, QWidget *Parent)
    : QDialog(Parent), FReport(Report), FPrintout(std::move(Printout)), FPreview(new TQRPreview(this)),
      FPageLabel(new QLabel(this))
{
    setWindowTitle(QString::fromUtf8("Предварительный просмотр"));
    resize(900, 700);
    FPreview->setObjectName(QStringLiteral("Preview"));
    FPageLabel->setObjectName(QStringLiteral("PreviewPageLabel"));

    auto *Bar = new QHBoxLayout;
    // Each button gets an object name and runs its Action on click. It is kept from acting as the
    // dialog's default, so Enter does not press it.
    auto Button = [this, Bar](const char *Name, const char *Text, std::function<void()> Action) {
        auto *B = new QPushButton(QString::fromUtf8(Text), this);
        B->setObjectName(QString::fromLatin1(Name));
        B->setAutoDefault(false);
        connect(B, &QPushButton::clicked, this, [Action = std::move(Action)] { Action(); });
        Bar->addWidget(B);
        return B;
    };
    Button("PreviewFit", "Страница целиком", [this] { FPreview->ZoomToFit(); });
    Button("Preview100", "100%", [this] { FPreview->SetZoom(100); });
    Button("PreviewWidth", "По ширине страницы", [this] { FPreview->ZoomToWidth(); });
    Button("PreviewFirst", "<<", [this] { FPreview->FirstPage(); });
    Button("PreviewPrior", "<", [this] { FPreview->PriorPage(); });
    Bar->addWidget(FPageLabel);
    Button("PreviewNext", ">", [this] { FPreview->NextPage(); });
    Button("PreviewLast", ">>", [this] { FPreview->LastPage(); });
    Button("PreviewPrinterSetup", "Настройки принтера", [this] { FReport.PrinterSetup(this); });
    Button("PreviewPrint", "Печать", [this] {
        try {
            FReport.Print(this);
        } catch (const Exception &E) {
            QMessageBox::critical(this, QString::fromUtf8("Ошибка"), E.Message());
        }
    });
    Bar->addStretch(1);
    Button("PreviewClose", "Закрыть", [this] { reject(); });

    auto *L = new QVBoxLayout(this);
    L->addLayout(Bar);
    L->addWidget(FPreview, 1);

    // OnChange is set before SetPrintout and SetZoom, so the label already shows the page count
    // when the dialog opens.
    FPreview->OnChange = [this] { UpdateState(); };
    FPreview->SetPrintout(FPrintout.get());
    FPreview->SetZoom(100);
}

// Cleared, so that no change the preview reports while the dialog's children are destroyed calls
// into the dialog once its own destructor has run.
TQRPreviewDialog::~TQRPreviewDialog() { FPreview->OnChange = nullptr; }

void TQRPreviewDialog::UpdateState()
{
    // With no printout pages the label reads page 0 of 0.
    FPageLabel->setText(QString::fromUtf8("Страница %1 из %2").arg(FPreview->PageNumber()).arg(FPreview->PageCount()));
}
