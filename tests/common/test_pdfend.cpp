// Telling a whole PDF from one whose writing stopped part-way.
#include "common/pdfend.h"
#include <QBuffer>
#include <gtest/gtest.h>

namespace {

bool Complete(const QByteArray &Bytes)
{
    QByteArray Copy(Bytes);
    QBuffer B(&Copy);
    EXPECT_TRUE(B.open(QIODevice::ReadOnly));
    return PdfDataComplete(B);
}

// A small PDF laid out as Qt's PDF engine writes one: header, objects, the
// cross-reference table at Xref, and the trailer with "startxref" and the
// end mark. Before the table may go Filler bytes.
QByteArray Pdf(const QByteArray &Filler = {}, const char *End = "%%EOF\n", qint64 XrefShift = 0)
{
    QByteArray D = "%PDF-1.4\n%\xc3\xa2\xc3\xa3\n1 0 obj\n<<\n/Type /Catalog\n>>\nendobj\n" + Filler;
    const qint64 Xref = D.size();
    D += "xref\n0 2\n0000000000 65535 f \n0000000015 00000 n \n"
         "trailer\n<<\n/Size 2\n/Root 1 0 R\n>>\n";
    D += "startxref\n" + QByteArray::number(Xref + XrefShift) + " \n" + End;
    return D;
}

} // namespace

TEST(PdfEnd, WholeFilesAreComplete)
{
    EXPECT_TRUE(Complete(Pdf()));
    // A long file: only its end is read.
    EXPECT_TRUE(Complete(Pdf(QByteArray(200000, 'x'))));
    // Other line ends after the mark.
    EXPECT_TRUE(Complete(Pdf({}, "%%EOF\r\n")));
    EXPECT_TRUE(Complete(Pdf({}, "%%EOF")));
    // The table may end right where "startxref" begins.
    EXPECT_TRUE(Complete(QByteArray("xrefstartxref\n0 \n%%EOF\n")));
}

TEST(PdfEnd, FilesCutAnywhereAreNot)
{
    const QByteArray Whole = Pdf(QByteArray(5000, 'x'));
    const qint64 Mark = Whole.lastIndexOf("%%EOF");
    // Every cut short of the end mark, including an empty file; a cut inside
    // the mark's line end still holds the mark.
    for (qint64 Len = 0; Len < Whole.size(); ++Len) {
        const bool Expected = Len >= Mark + 5;
        ASSERT_EQ(Complete(Whole.left(Len)), Expected) << Len;
    }
}

TEST(PdfEnd, TrailersThatDoNotPointAtTheirTableAreNot)
{
    const struct {
        const char *What;
        QByteArray Data;
    } Cases[] = {
        {"offset one byte off", Pdf({}, "%%EOF\n", 1)},
        {"offset before the file", Pdf({}, "%%EOF\n", -100000)},
        {"offset past the file", Pdf({}, "%%EOF\n", 100000)},
        {"offset too large for any file", QByteArray("xref\nstartxref\n99999999999999999999 \n%%EOF\n")},
        {"offset at the last bytes", QByteArray("startxref\n9223372036854775807 \n%%EOF\n")},
        {"offset not a number", QByteArray("xref\nstartxref\nxref \n%%EOF\n")},
        {"no offset", QByteArray("xref\nstartxref\n%%EOF\n")},
        {"something after the mark", Pdf({}, "%%EOF\n1 0 obj\n")},
        {"no startxref", QByteArray("%PDF-1.4\nxref\n0 1\n%%EOF\n")},
        {"table keyword running into startxref", QByteArray("xrestartxref\n0 \n%%EOF\n")},
    };
    for (const auto &C : Cases)
        EXPECT_FALSE(Complete(C.Data)) << C.What;
}
