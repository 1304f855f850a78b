#pragma once
// A prepared printout: the pages of one report run, kept as drawing steps in
// millimetres so that the same pages go to the preview at any zoom, to a
// printer and to a PDF file without running the report again.
#include <QImage>
#include <QObject>
#include <QPageLayout>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QFont;
class QPen;

// The page canvas while a page is drawn, with the conversion of report units
// (millimetres from the paper's top-left corner) to device pixels.
class TQRPrinter {
public:
    TQRPrinter(QPainter &Canvas, double PixelsPerMMX, double PixelsPerMMY, QPointF OriginPx = {});

    QPainter &Canvas() const { return FCanvas; }
    // Device pixel of a position, rounded (for drawings defined in pixels).
    int XPos(double MM) const;
    int YPos(double MM) const;
    double XPosF(double MM) const { return FOrigin.x() + MM * FPixelsPerMMX; }
    double YPosF(double MM) const { return FOrigin.y() + MM * FPixelsPerMMY; }
    QRectF RectPx(const QRectF &MM) const;
    double PixelsPerMMX() const { return FPixelsPerMMX; }
    // A font whose points are points on the paper, whatever the device and
    // zoom.
    QFont PageFont(const QFont &Font) const;
    // A pen whose width is given in points on the paper.
    QPen PagePen(const QColor &Color, double WidthPt, Qt::PenStyle Style) const;
    double PointsToPixels(double Points) const;

private:
    QPainter &FCanvas;
    double FPixelsPerMMX;
    double FPixelsPerMMY;
    QPointF FOrigin;
};

using TQRDrawStep = std::function<void(TQRPrinter &)>;

class TQRPage {
public:
    void Add(TQRDrawStep Step) { FSteps.push_back(std::move(Step)); }
    void Draw(TQRPrinter &Printer) const;

private:
    std::vector<TQRDrawStep> FSteps;
};

class TQRPrintout : public QObject {
public:
    // Size of the paper in millimetres, orientation applied.
    explicit TQRPrintout(const QPageLayout &Layout, QObject *Parent = nullptr);

    const QPageLayout &PageLayout() const { return FLayout; }
    QSizeF PaperSizeMM() const;
    int PageCount() const { return int(FPages.size()); }
    TQRPage &AddPage();
    void Clear() { FPages.clear(); }
    TQRPage &Page(int Index);
    const TQRPage &Page(int Index) const;

    // Draws page Index (0-based) with its paper's top-left corner at OriginPx.
    void PaintPage(int Index, QPainter &Painter, double PixelsPerMMX, double PixelsPerMMY,
                   QPointF OriginPx = {}) const;
    // Page Index on white at Dpi dots per inch.
    QImage RenderPage(int Index, double Dpi) const;
    // Pages From..To (1-based, inclusive; 0 for all) to a printer or PDF
    // writer, in the printout's own page orientation (the device is turned
    // to it); a printer that cannot make copies itself gets them one by one;
    // the page is scaled down when the printer's paper is smaller. A
    // printer's PDF file is written beside it and takes its place only when
    // whole, so a file that was there stays as it was after a stop or a
    // failure. Progress gets each page number before it is drawn and answers
    // false to stop: nothing is then written and the call returns true.
    // Returns false when the device could not be started, or when a printer
    // could not write its PDF file completely; Reason (when given) then
    // holds the system's words for why, where it gave any. After a stop or a failure a
    // printer is left idle, ready to be set up again and to print whole
    // files. No pages: nothing is started.
    bool PrintTo(QPagedPaintDevice &Device, int FromPage = 0, int ToPage = 0,
                 const std::function<bool(int)> &Progress = {}, QString *Reason = nullptr) const;

private:
    QPageLayout FLayout;
    std::vector<TQRPage> FPages;
};
