/*
 * Runs the poppler command-line tools as child processes and reads their answers: pdftotext's text
 * from standard output, the page count, page size and rotation parsed out of pdfinfo's report, and
 * one page rendered by pdftoppm into a PNG file. Every call goes through RunTool, which counts a
 * tool as failed when it cannot be started, takes more than a minute, crashes or exits non-zero,
 * so callers cannot tell a missing tool from an unreadable file.
 */
#include "tests/support/pdftext.h"
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {
bool RunTool(const QString &Program, const QStringList &Args, QByteArray &Out)
{
    QProcess P;
    P.start(Program, Args);
    // waitForFinished also answers false when the program never started, so a missing tool ends
    // here too; output is kept only after a clean zero exit.
    if (!P.waitForFinished(60000) || P.exitStatus() != QProcess::NormalExit || P.exitCode() != 0)
        return false;
    Out = P.readAllStandardOutput();
    return true;
}
} // namespace

QString PdfToText(const QString &PdfFile, bool Raw, bool *Ok)
{
    QStringList Args;
    if (Raw)
        Args << QStringLiteral("-raw");
    // The trailing "-" makes pdftotext write the text to standard output, where RunTool collects
    // it.
    Args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << PdfFile << QStringLiteral("-");
    QByteArray Out;
    const bool R = RunTool(QStringLiteral("pdftotext"), Args, Out);
    if (Ok)
        *Ok = R;
    return R ? QString::fromUtf8(Out) : QString();
}

int PdfPageCount(const QString &PdfFile)
{
    QByteArray Out;
    if (!RunTool(QStringLiteral("pdfinfo"), {PdfFile}, Out))
        return -1;
    // A report without a "Pages:" line gives -1, the same as a failed run.
    const auto M = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(Out));
    return M.hasMatch() ? M.captured(1).toInt() : -1;
}

QSizeF PdfPageSizePt(const QString &PdfFile)
{
    QByteArray Out;
    if (!RunTool(QStringLiteral("pdfinfo"), {PdfFile}, Out))
        return QSizeF();
    const QString Info = QString::fromUtf8(Out);
    const auto M = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(Info);
    if (!M.hasMatch())
        return QSizeF();
    QSizeF S(M.captured(1).toDouble(), M.captured(2).toDouble());
    // A page turned by its /Rotate entry shows the other way round.
    const auto R = QRegularExpression(QStringLiteral("Page rot:\\s+(\\d+)")).match(Info);
    // A rotation of 90 or 270 swaps width and height, e.g. 595 x 842 pts with "Page rot: 90"
    // becomes 842 x 595; 0 and 180 leave it.
    if (R.hasMatch() && R.captured(1).toInt() % 180 != 0)
        S.transpose();
    return S;
}

bool PdfPageToPng(const QString &PdfFile, int Page, int Dpi, const QString &PngFile)
{
    // pdftoppm adds the extension to the name it is given.
    QString Root = PngFile;
    // With -singlefile, "out/page.png" is passed as root "out/page" and pdftoppm writes
    // "out/page.png"; the existence check confirms that file appeared.
    if (Root.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        Root.chop(4);
    const QStringList Args = {QStringLiteral("-png"), QStringLiteral("-r"),         QString::number(Dpi),
                              QStringLiteral("-f"),   QString::number(Page),        QStringLiteral("-l"),
                              QString::number(Page),  QStringLiteral("-singlefile"), PdfFile,
                              Root};
    QByteArray Out;
    return RunTool(QStringLiteral("pdftoppm"), Args, Out) && QFile::exists(Root + QStringLiteral(".png"));
}
