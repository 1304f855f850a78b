#pragma once
// Our printed-report layer: a report (TQuickRep) is a page layout with
// printable components placed on the page itself or on bands (title, page
// header, column header, detail, summary, page footer). Running the report
// calls its BeforePrint handler, then lays the bands out into pages, asking
// the data callback for every detail row; the result is a prepared printout
// (qrprintout.h) that the preview shows and that is printed or written to PDF.
// Report units are millimetres; line widths are points.
#include "report/qrprintout.h"
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <functional>
#include <memory>

class QPrinter;
class QWidget;
class TQuickRep;

// Anything a report holds: a name (the objectName) and a Tag, a set of bits
// that the fill code uses to group components into sections.
class TQRComponent : public QObject {
public:
    explicit TQRComponent(QObject *Owner = nullptr);
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    QString Name() const { return objectName(); }
    void SetName(const QString &Name) { setObjectName(Name); }
    // The report this component belongs to (itself for a report).
    TQuickRep *Report() const;

private:
    int FTag = 0;
};

struct TQRFrame {
    QColor Color = Qt::black;
    bool DrawTop = false;
    bool DrawBottom = false;
    bool DrawLeft = false;
    bool DrawRight = false;
    Qt::PenStyle Style = Qt::SolidLine;
    double Width = 1.0; // points

    void SetAll(bool On) { DrawTop = DrawBottom = DrawLeft = DrawRight = On; }
    bool Any() const { return DrawTop || DrawBottom || DrawLeft || DrawRight; }
};

// A component that puts something on the page. Its Size is relative to its
// band, or to the printable area for a component on the page itself.
class TQRPrintable : public TQRComponent {
public:
    explicit TQRPrintable(QObject *Owner = nullptr);

    TQRFrame Frame;

    double Left() const { return FSize.left(); }
    double Top() const { return FSize.top(); }
    double Width() const { return FSize.width(); }
    double Height() const { return FSize.height(); }
    const QRectF &Size() const { return FSize; }
    virtual void SetBounds(double Left, double Top, double Width, double Height);

    // Height this component needs now (a stretching text may need more).
    virtual double NeededHeight() const { return Height(); }
    // Adds the drawing of the component in its present state to Page, at
    // OfsX/OfsY (millimetres from the paper's corner) plus its own position.
    virtual void Print(TQRPage &Page, double OfsX, double OfsY) = 0;

protected:
    // Draws the frame sides around Rect (millimetres from the paper corner).
    static void DrawFrame(TQRPrinter &Printer, const QRectF &Rect, const TQRFrame &Frame);

private:
    QRectF FSize;
};

enum class TQRBandType { rbTitle, rbPageHeader, rbColumnHeader, rbDetail, rbSummary, rbPageFooter };

class TQRBand : public TQRComponent {
public:
    TQRBand(TQuickRep *Report, TQRBandType Type, double Height);

    TQRBandType BandType() const { return FType; }
    double Height() const { return FHeight; }
    // Grows to the height its stretching components need.
    bool AutoStretch() const { return FAutoStretch; }
    void SetAutoStretch(bool V) { FAutoStretch = V; }
    double NeededHeight() const;
    void Print(TQRPage &Page, double X, double Y);

private:
    TQRBandType FType;
    double FHeight;
    bool FAutoStretch = true;
};

class TQuickRep : public TQRComponent {
public:
    explicit TQuickRep(QObject *Owner = nullptr);
    ~TQuickRep() override;

    // Page: paper, orientation and margins (millimetres).
    void SetPage(QPageSize::PageSizeId Paper, QPageLayout::Orientation Orientation, const QMarginsF &Margins);
    QPageLayout PageLayout() const { return FLayout; }
    double PageWidth() const;  // paper, orientation applied
    double PageHeight() const;
    QMarginsF Margins() const { return FLayout.margins(QPageLayout::Millimeter); }
    // The font new components on this report start with.
    QFont Font() const { return FFont; }
    void SetFont(const QFont &F) { FFont = F; }

    // A page with no detail row is still printed (title, summary, page).
    bool PrintIfEmpty = true;
    // The page header on the first page, the page footer on the last page.
    bool FirstPageHeader = true;
    bool LastPageFooter = true;

    // Runs first in every run; PrintReport false ends the run with no page.
    std::function<void(TQuickRep &Sender, bool &PrintReport)> BeforePrint;
    // Once per detail row: the handler fills the components and sets
    // MoreData when the row is to be printed. Without it, the report has no
    // detail rows.
    std::function<void(TQuickRep &Sender, bool &MoreData)> OnNeedData;

    // Runs the report into a new prepared printout (replacing the old one).
    // An exception from a handler leaves no printout and passes on.
    void Prepare();
    TQRPrintout *Printout() const { return FPrintout.get(); }
    // Frees the prepared printout; the report forgets it.
    void FreePrintout();

    // Page number while the report runs.
    int PageNumber() const { return FPageNumber; }
    // Moment the current (or last) run started.
    QDateTime RunTime() const { return FRunTime; }

    // Printer setup dialog, accepted with OK; the settings stay for later
    // runs.
    bool PrinterSetup(QWidget *Parent = nullptr);
    // Prepares when no printout exists, then prints with a progress window.
    // Raises when the printer cannot be started or its PDF file cannot be
    // written completely, with the system's reason after the message where
    // it gave one; "Отмена" in the progress window stops the print
    // without a message and leaves no PDF file.
    void Print(QWidget *Parent = nullptr);
    // The standard preview window (modal).
    void Preview(QWidget *Parent = nullptr);
    // Runs the report and writes its pages to a PDF file; false when the
    // file could not be written. No pages: no file.
    bool ExportToPdf(const QString &FileName);
    QPrinter &Printer();

private:
    void Run(TQRPrintout &Out);
    QPageLayout FLayout;
    QFont FFont;
    std::unique_ptr<TQRPrintout> FPrintout;
    std::unique_ptr<QPrinter> FPrinter;
    int FPageNumber = 0;
    QDateTime FRunTime;
};
