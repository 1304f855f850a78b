#include "report/qrprintout.h"
#include <QFont>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace {
constexpr double MMPerInch = 25.4;
constexpr double PointsPerInch = 72.0;
} // namespace

TQRPrinter::TQRPrinter(QPainter &Canvas, double PixelsPerMMX, double PixelsPerMMY, QPointF OriginPx)
    : FCanvas(Canvas), FPixelsPerMMX(PixelsPerMMX), FPixelsPerMMY(PixelsPerMMY), FOrigin(OriginPx)
{
}

int TQRPrinter::XPos(double MM) const { return int(std::lround(XPosF(MM))); }
int TQRPrinter::YPos(double MM) const { return int(std::lround(YPosF(MM))); }

QRectF TQRPrinter::RectPx(const QRectF &MM) const
{
    return QRectF(QPointF(XPosF(MM.left()), YPosF(MM.top())), QPointF(XPosF(MM.right()), YPosF(MM.bottom())));
}

double TQRPrinter::PointsToPixels(double Points) const
{
    return Points / PointsPerInch * MMPerInch * FPixelsPerMMY;
}

QFont TQRPrinter::PageFont(const QFont &Font) const
{
    // The painter turns points into pixels with its device's resolution;
    // scale the size so that the result is the paper size at this zoom.
    QFont F(Font);
    const QPaintDevice *Dev = FCanvas.device();
    const double DeviceDpi = Dev ? Dev->logicalDpiY() : PointsPerInch;
    const double Points = Font.pointSizeF() > 0 ? Font.pointSizeF() : 10.0;
    F.setPointSizeF(std::max(0.5, Points * FPixelsPerMMY * MMPerInch / DeviceDpi));
    return F;
}

QPen TQRPrinter::PagePen(const QColor &Color, double WidthPt, Qt::PenStyle Style) const
{
    QPen P(Color);
    P.setStyle(Style);
    P.setWidthF(std::max(0.0, PointsToPixels(WidthPt)));
    P.setCapStyle(Qt::FlatCap);
    P.setJoinStyle(Qt::MiterJoin);
    return P;
}

void TQRPage::Draw(TQRPrinter &Printer) const
{
    for (const TQRDrawStep &S : FSteps) {
        Printer.Canvas().save();
        S(Printer);
        Printer.Canvas().restore();
    }
}

TQRPrintout::TQRPrintout(const QPageLayout &Layout, QObject *Parent) : QObject(Parent), FLayout(Layout) {}

QSizeF TQRPrintout::PaperSizeMM() const { return FLayout.fullRect(QPageLayout::Millimeter).size(); }

TQRPage &TQRPrintout::AddPage()
{
    FPages.emplace_back();
    return FPages.back();
}

TQRPage &TQRPrintout::Page(int Index) { return FPages.at(size_t(Index)); }
const TQRPage &TQRPrintout::Page(int Index) const { return FPages.at(size_t(Index)); }

void TQRPrintout::PaintPage(int Index, QPainter &Painter, double PixelsPerMMX, double PixelsPerMMY,
                            QPointF OriginPx) const
{
    if (Index < 0 || Index >= PageCount())
        return;
    TQRPrinter P(Painter, PixelsPerMMX, PixelsPerMMY, OriginPx);
    FPages[size_t(Index)].Draw(P);
}

QImage TQRPrintout::RenderPage(int Index, double Dpi) const
{
    const QSizeF MM = PaperSizeMM();
    const double F = Dpi / MMPerInch;
    QImage Img(int(std::ceil(MM.width() * F)), int(std::ceil(MM.height() * F)), QImage::Format_RGB32);
    const int DotsPerMeter = int(std::lround(Dpi / MMPerInch * 1000.0));
    Img.setDotsPerMeterX(DotsPerMeter);
    Img.setDotsPerMeterY(DotsPerMeter);
    Img.fill(Qt::white);
    QPainter Painter(&Img);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.setRenderHint(QPainter::TextAntialiasing, true);
    PaintPage(Index, Painter, F, F);
    return Img;
}

bool TQRPrintout::PrintTo(QPagedPaintDevice &Device, int FromPage, int ToPage,
                          const std::function<bool(int)> &Progress) const
{
    if (FromPage <= 0)
        FromPage = 1;
    if (ToPage <= 0 || ToPage > PageCount())
        ToPage = PageCount();

    auto *Printer = dynamic_cast<QPrinter *>(&Device);
    int Copies = 1;
    if (Printer && !Printer->supportsMultipleCopies())
        Copies = std::max(1, Printer->copyCount());

    if (PageCount() == 0)
        return true;
    // The pages go out in their own orientation, as the preview shows them,
    // whatever orientation the printer was set up for: turned into the
    // other orientation they would only fit at a fraction of their size.
    Device.setPageOrientation(FLayout.orientation());
    QPainter Painter;
    if (!Painter.begin(&Device)) {
        // A printer with nowhere to print (no printer installed: a PDF file
        // without a name) starts its job before it finds that out and stays
        // in it; it would then refuse every new setting and every later
        // print. End that job so that the printer can be set up again.
        if (Printer && Printer->printerState() == QPrinter::Active && Printer->paintEngine())
            Printer->paintEngine()->end();
        return false;
    }
    const double Dpi = Device.logicalDpiX();
    const double DpiY = Device.logicalDpiY();
    const QPageLayout L = Device.pageLayout();
    const QRectF Paper = L.fullRect(QPageLayout::Millimeter);
    const QRectF Paint = L.paintRect(QPageLayout::Millimeter);
    // A printer in full-page mode puts the painter's origin at the paper's
    // corner; otherwise at the corner of the printable area.
    const bool FullPage = Printer && Printer->fullPage();
    const QPointF Origin = FullPage ? QPointF() : QPointF(-Paint.left() * Dpi / MMPerInch, -Paint.top() * DpiY / MMPerInch);
    const QSizeF Own = PaperSizeMM();
    double Scale = 1.0;
    if (Own.width() > 0 && Own.height() > 0)
        Scale = std::min({1.0, Paper.width() / Own.width(), Paper.height() / Own.height()});

    bool First = true;
    for (int C = 0; C < Copies; ++C)
        for (int I = FromPage; I <= ToPage; ++I) {
            if (Progress && !Progress(I)) {
                if (Printer)
                    Printer->abort();
                Painter.end();
                return true;
            }
            if (!First)
                Device.newPage();
            First = false;
            PaintPage(I - 1, Painter, Dpi / MMPerInch * Scale, DpiY / MMPerInch * Scale, Origin);
        }
    Painter.end();
    return true;
}
