#include "tests/support/pdftext.h"
#include <QProcess>
#include <QRegularExpression>

namespace {
bool RunTool(const QString &Program, const QStringList &Args, QByteArray &Out)
{
    QProcess P;
    P.start(Program, Args);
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
    const auto M = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(Out));
    return M.hasMatch() ? M.captured(1).toInt() : -1;
}
