// PDF files that several users print over: whoever prints, every other user
// keeps exactly the access they had to the file.
#include "common/pdfend.h"
#include "report/qrctrls.h"
#include "report/quickrep.h"
#include "tests/support/accesstable.h"
#include "tests/support/asuser.h"
#include "tests/support/testutil.h"
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A one-page report with one line of text.
struct TNote {
    TQuickRep Rep;
    explicit TNote(const QString &Text)
    {
        Rep.SetPage(QPageSize::A4, QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
        auto *Title = new TQRBand(&Rep, TQRBandType::rbTitle, 10);
        (new TQRLabel(Title, Text))->SetBounds(0, 0, 120, 5);
    }
    // Printed into Name: the print's message, empty when it went well.
    QString PrintInto(const QString &Name)
    {
        QPrinter &P = Rep.Printer();
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setOutputFileName(Name);
        return MessageOf([&] { Rep.Print(); });
    }
};

} // namespace

TEST(PrintAccess, EveryUserButThePrinterKeepsTheirAccessToThePdfFile)
{
    if (!asuser::IsRoot())
        GTEST_SKIP() << "only root can print as other users";
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    accesstable::TKind Kind;
    Kind.Name = "print";
    Kind.FileName = QStringLiteral("card.pdf");
    Kind.Make = [](const QString &P) { ASSERT_EQ(TNote(QStringLiteral("first")).PrintInto(P).toStdString(), ""); };
    Kind.Save = [](const QString &P) { return TNote(QStringLiteral("second")).PrintInto(P); };
    Kind.Check = [](const QString &P) {
        QFile F(P);
        return F.open(QIODevice::ReadOnly) && PdfDataComplete(F) ? QString()
                                                                 : QStringLiteral("the file is not a whole PDF");
    };
    // A print draws in this process, which takes longer than a save: the
    // modes whose group and others' bits are alike in kind are left to the
    // saves (the others' bits 0, 4 and 6 with the group's 0 and 4, and 0006).
    Kind.Take = [](const accesstable::TCase &C) { return C.O != 2 && C.G != 6; };
    Kind.InProcess = true;
    accesstable::Run(Kind, Dir.path());
}
