#include "report/qrprintout.h"
#include "common/freshfile.h"
#include "common/pdfend.h"
#include "common/savewhole.h"
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr double MMPerInch = 25.4;
constexpr double PointsPerInch = 72.0;

// A printer's PDF file written beside its target and put in the target's
// place only once it is whole: Qt's PDF engine empties its file as the job
// starts, so a print that fails or is cancelled would otherwise take the
// file that was there with it. The file beside is one save's own
// (TFreshFile): private from its first moment and given the old file's
// access before the printer writes to it. While an object lives, the
// printer writes to that file; the printer gets its own file name back when
// the object goes, and the file, unless Commit put it in place, is removed.
class TPdfBeside {
public:
    explicit TPdfBeside(QPrinter *Printer) : FPrinter(Printer)
    {
        if (!FPrinter || FPrinter->outputFileName().isEmpty() || !FPrinter->paintEngine() ||
            FPrinter->paintEngine()->type() != QPaintEngine::Pdf)
            return;
        const QString Name = FPrinter->outputFileName();
        const TSaveTarget T = FindSaveTarget(QFile::encodeName(QFileInfo(Name).absoluteFilePath()));
        if (T.Error) {
            Fail(T.Error);
            return;
        }
        // A pipe or a device is written to as it is.
        if (!T.Plain)
            return;
        FFresh = std::make_unique<TFreshFile>(T.Target);
        if (!FFresh->Made() || !FFresh->TakeTargetAccess(T.Exists)) {
            Fail(FFresh->Error());
            FFresh.reset();
            return;
        }
        FName = Name;
        FPrinter->setOutputFileName(WriteName());
    }
    ~TPdfBeside()
    {
        if (!FName.isEmpty())
            FPrinter->setOutputFileName(FName);
    }
    TPdfBeside(const TPdfBeside &) = delete;
    TPdfBeside &operator=(const TPdfBeside &) = delete;

    // No file could be made beside the target: nothing can be printed.
    bool Failed() const { return FError != 0; }
    // Why it failed, in the system's words.
    QString Reason() const { return FError ? SystemReason(FError) : QString(); }

    // After the job: false when the printer left an incomplete file. Qt's
    // PDF engine stops writing at the first write that fails but still ends
    // the job as a success, so the file is the only witness of a full disk.
    // Read through our own descriptor: the name may name another file by
    // now.
    bool Written()
    {
        if (!FFresh)
            return true;
        QFile File;
        if (!File.open(FFresh->Fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return Fail(errno);
        if (PdfDataComplete(File))
            return true;
        File.close();
        return Fail(WhyCut(FFresh->Fd()));
    }
    // After the job: the whole file, on the disk, takes the target's place.
    // False when it could not.
    bool Commit()
    {
        if (FFresh && !FFresh->Commit())
            return Fail(FFresh->Error());
        return true;
    }

private:
    bool Fail(int Error)
    {
        FError = Error ? Error : EIO;
        return false;
    }
    // The name the printer opens: Qt's PDF engine opens its file by name,
    // and another user who may write the folder could put a link at ours
    // meanwhile. The kernel's name of our descriptor reopens our file
    // whatever stands at its name; without /proc, the name itself.
    QString WriteName() const
    {
        const QByteArray Proc = "/proc/self/fd/" + QByteArray::number(FFresh->Fd());
        struct stat ByName {};
        struct stat Own {};
        if (::stat(Proc.constData(), &ByName) == 0 && ::fstat(FFresh->Fd(), &Own) == 0 &&
            ByName.st_dev == Own.st_dev && ByName.st_ino == Own.st_ino)
            return QFile::decodeName(Proc);
        return QFile::decodeName(FFresh->Path());
    }
    // Why the file was cut short. The engine keeps the error of its failed
    // write to itself: the file system gives the same answer to one byte
    // more at the end. Where it takes that byte, the cause is unknown.
    static int WhyCut(int Fd)
    {
        struct stat St {};
        if (::fstat(Fd, &St) != 0)
            return errno;
        const char Byte = 0;
        if (::pwrite(Fd, &Byte, 1, St.st_size) == 1) {
            if (::ftruncate(Fd, St.st_size) != 0) {
                // The file goes anyway.
            }
            return EIO;
        }
        return errno;
    }

    QPrinter *FPrinter;
    QString FName; // the printer's own file name, given back at the end
    std::unique_ptr<TFreshFile> FFresh;
    int FError = 0;
};

// Qt's PDF engine keeps the error of a failed write for the rest of its
// life and writes nothing at all in every later job, so each later print
// would be an empty file. The printer makes a new engine, carrying every
// setting over, when its PDF version changes; change it there and back.
void RenewPdfEngine(QPrinter &Printer)
{
    if (Printer.outputFormat() != QPrinter::PdfFormat)
        return;
    const QPrinter::PdfVersion Version = Printer.pdfVersion();
    Printer.setPdfVersion(Version == QPrinter::PdfVersion_1_4 ? QPrinter::PdfVersion_1_6
                                                              : QPrinter::PdfVersion_1_4);
    Printer.setPdfVersion(Version);
}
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
                          const std::function<bool(int)> &Progress, QString *Reason) const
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
    TPdfBeside Beside(Printer);
    const auto Fail = [&Beside, Reason] {
        if (Reason)
            *Reason = Beside.Reason();
        return false;
    };
    if (Beside.Failed())
        return Fail();
    QPainter Painter;
    if (!Painter.begin(&Device)) {
        // A printer with nowhere to print (no printer installed: a PDF file
        // without a name) starts its job before it finds that out and stays
        // in it; it would then refuse every new setting and every later
        // print. Ending that job is no way out: it writes the tail of a file
        // that was never begun, from fields its start never set, which can
        // take minutes and gigabytes. A new engine takes the printer's
        // settings over instead, idle.
        if (Printer && Printer->printerState() == QPrinter::Active)
            RenewPdfEngine(*Printer);
        return Fail();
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
                // Qt's PDF engine cannot abort: ending the job finishes the
                // file with the pages so far, or leaves it cut on a full
                // disk. Neither is what the user asked for, and a failed
                // write would stop every later job, so the file written
                // beside the target goes, the target stays as it was and
                // the printer is renewed as after a failure. A cancel is
                // the user's choice, not an error.
                if (Printer)
                    Printer->abort();
                Painter.end();
                if (Printer)
                    RenewPdfEngine(*Printer);
                return true;
            }
            if (!First)
                Device.newPage();
            First = false;
            PaintPage(I - 1, Painter, Dpi / MMPerInch * Scale, DpiY / MMPerInch * Scale, Origin);
        }
    Painter.end();
    if (Printer && !Beside.Written()) {
        RenewPdfEngine(*Printer);
        return Fail();
    }
    return Beside.Commit() || Fail();
}
