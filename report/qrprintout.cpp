#include "report/qrprintout.h"
#include "common/pdfend.h"
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr double MMPerInch = 25.4;
constexpr double PointsPerInch = 72.0;

// The regular file that Printer's paint engine writes PDF into, as its
// canonical path (through a link, the file the link names); empty when it
// writes none (a pipe, a device, no file name, not PDF).
QString PrinterPdfFile(QPrinter &Printer)
{
    const QString Name = Printer.outputFileName();
    if (Name.isEmpty() || !Printer.paintEngine() || Printer.paintEngine()->type() != QPaintEngine::Pdf)
        return QString();
    const QFileInfo Info(Name);
    if (!Info.isFile())
        return QString();
    return Info.canonicalFilePath();
}

// After a job of Printer whose paint engine writes PDF: false when it wrote
// an incomplete file, which is then removed. Qt's PDF engine stops writing
// at the first write that fails but still ends the job as a success, so the
// file is the only witness of a full disk. What cannot be read back
// (a pipe, a device, a file we may only write) counts as written.
bool PrinterFileWritten(QPrinter &Printer)
{
    QFile File(PrinterPdfFile(Printer));
    if (File.fileName().isEmpty() || !File.open(QIODevice::ReadOnly) || PdfDataComplete(File))
        return true;
    File.close();
    File.remove();
    return false;
}

// A printer's PDF file written beside its target and put in the target's
// place only once it is whole: Qt's PDF engine empties its file as the job
// starts, so a print that fails or is cancelled would otherwise take the
// file that was there with it. While an object lives, the printer writes to
// a file of a fresh name in the target's folder; the printer gets its own
// file name back when the object goes, and the fresh file, unless Commit
// put it in place, is removed.
class TPdfBeside {
public:
    explicit TPdfBeside(QPrinter *Printer) : FPrinter(Printer)
    {
        if (!FPrinter || FPrinter->outputFileName().isEmpty() || !FPrinter->paintEngine() ||
            FPrinter->paintEngine()->type() != QPaintEngine::Pdf)
            return;
        const QFileInfo Info(FPrinter->outputFileName());
        // A pipe or a device is written to as it is, and a file we may not
        // write to fails as it would.
        if (Info.exists() && (!Info.isFile() || !Info.isWritable()))
            return;
        FName = FPrinter->outputFileName();
        // Through a link, the file the link names is replaced.
        FTarget = Info.exists() ? Info.canonicalFilePath() : Info.absoluteFilePath();
        if (Info.exists()) {
            struct stat St {};
            FOldMode = ::stat(QFile::encodeName(FTarget).constData(), &St) == 0 ? int(St.st_mode & 0777) : -1;
        }
        for (int Try = 0; Try < 100 && FFresh.isEmpty(); ++Try) {
            QString Name = FTarget + QLatin1Char('.');
            for (int I = 0; I < 6; ++I)
                Name += QLatin1Char("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                        [QRandomGenerator::global()->bounded(62)]);
            // Created here, so that no file of that name is taken over;
            // with the mode a new file gets.
            const int Fd = ::open(QFile::encodeName(Name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (Fd >= 0) {
                ::close(Fd);
                FFresh = Name;
            } else if (errno != EEXIST) {
                break;
            }
        }
        FFailed = FFresh.isEmpty();
        if (!FFailed)
            FPrinter->setOutputFileName(FFresh);
    }
    ~TPdfBeside()
    {
        if (!FFresh.isEmpty())
            QFile::remove(FFresh);
        if (!FName.isEmpty())
            FPrinter->setOutputFileName(FName);
    }
    TPdfBeside(const TPdfBeside &) = delete;
    TPdfBeside &operator=(const TPdfBeside &) = delete;

    // No file could be made beside the target: nothing can be printed.
    bool Failed() const { return FFailed; }
    // After the job: the whole file, on the disk, takes the target's place
    // with the mode of the file it replaces. False when it could not.
    bool Commit()
    {
        if (FFresh.isEmpty())
            return true;
        const QByteArray Fresh = QFile::encodeName(FFresh);
        // On the disk before the rename: else a power cut could leave an
        // empty file in the old one's place.
        const int Fd = ::open(Fresh.constData(), O_RDONLY | O_CLOEXEC);
        if (Fd < 0)
            return false;
        const bool Synced = ::fsync(Fd) == 0;
        ::close(Fd);
        if (!Synced || (FOldMode >= 0 && ::chmod(Fresh.constData(), mode_t(FOldMode)) != 0))
            return false;
        if (std::rename(Fresh.constData(), QFile::encodeName(FTarget).constData()) != 0)
            return false;
        FFresh.clear();
        return true;
    }

private:
    QPrinter *FPrinter;
    QString FName;   // the printer's own file name, given back at the end
    QString FTarget; // the file that the print replaces
    QString FFresh;  // the file the printer writes
    int FOldMode = -1;
    bool FFailed = false;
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
    TPdfBeside Beside(Printer);
    if (Beside.Failed())
        return false;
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
    if (Printer && !PrinterFileWritten(*Printer)) {
        RenewPdfEngine(*Printer);
        return false;
    }
    return Beside.Commit();
}
