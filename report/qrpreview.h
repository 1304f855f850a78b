#pragma once
// On-screen view of a prepared printout: one page at a time at a zoom, with
// page navigation; and the standard preview window around it.
#include "report/qrprintout.h"
#include <QDialog>
#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <memory>

class QLabel;
class TQuickRep;
class TQRPreviewPage;

class TQRPreview : public QScrollArea {
public:
    explicit TQRPreview(QWidget *Parent = nullptr);

    // Links the view to a printout (not owned; a freed printout unlinks
    // itself) and shows its first page; nullptr unlinks.
    void SetPrintout(TQRPrintout *Printout);
    TQRPrintout *Printout() const { return FPrintout.data(); }

    // Zoom in percent of the paper's real size; setting it lays the page out
    // again.
    int Zoom() const;
    void SetZoom(int Percent);
    // The whole page fits the view; the page width fits the view.
    void ZoomToFit();
    void ZoomToWidth();

    int PageCount() const;
    // 1-based; 0 when no page is shown.
    int PageNumber() const;
    void SetPageNumber(int Number);
    void FirstPage() { SetPageNumber(1); }
    void PriorPage() { SetPageNumber(PageNumber() - 1); }
    void NextPage() { SetPageNumber(PageNumber() + 1); }
    void LastPage() { SetPageNumber(PageCount()); }

    // Runs after every change of page, zoom or printout.
    std::function<void()> OnChange;

    // Screen pixels per millimetre at the present zoom.
    double PixelsPerMM() const;
    // Gap around the page inside the view, in pixels.
    static constexpr int Gap = 10;

private:
    void Relayout();
    QPointer<TQRPrintout> FPrintout;
    TQRPreviewPage *FPage;
    double FZoom = 100.0;
    int FPageIndex = 0;
    friend class TQRPreviewPage;
};

// The standard preview window of a report: it owns the printout it shows.
class TQRPreviewDialog : public QDialog {
public:
    TQRPreviewDialog(TQuickRep &Report, std::unique_ptr<TQRPrintout> Printout, QWidget *Parent = nullptr);
    ~TQRPreviewDialog() override;
    TQRPreview *Preview() const { return FPreview; }

private:
    void UpdateState();
    TQuickRep &FReport;
    std::unique_ptr<TQRPrintout> FPrintout;
    TQRPreview *FPreview;
    QLabel *FPageLabel;
};
