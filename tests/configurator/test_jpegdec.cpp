// The logo's JPEG decoder: the stored logo, and damaged data that must end in
// "JPEG error #n" without reading outside the data.
#include "configurator/jpegdec.h"
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <jerror.h>

static void InitRes()
{
    Q_INIT_RESOURCE(lorin);
}

namespace {
QByteArray Logo()
{
    InitRes();
    QFile F(QStringLiteral(":/lorin/logo.jpg"));
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

QString ErrorOf(const QByteArray &Data)
{
    try {
        DecodeJpeg(Data);
    } catch (const EJPEG &E) {
        return E.Message();
    }
    return QString();
}

// Offset of the SOF0 segment's marker, or -1.
qsizetype FindSof(const QByteArray &B)
{
    for (qsizetype I = 2; I + 9 < B.size(); ++I)
        if (uint8_t(B[I]) == 0xFF && uint8_t(B[I + 1]) == 0xC0)
            return I;
    return -1;
}
} // namespace

TEST(JpegDecoder, DecodesTheStoredLogo)
{
    const QByteArray Data = Logo();
    ASSERT_FALSE(Data.isEmpty());
    const QImage Img = DecodeJpeg(Data);
    ASSERT_FALSE(Img.isNull());
    EXPECT_EQ(Img.size(), QSize(240, 160));
    // The dark blue background of the top left corner.
    const QColor C = Img.pixelColor(3, 3);
    EXPECT_GT(C.blue(), C.red() + 40);
}

TEST(JpegDecoder, ErrorsCarryLibjpegsNumber)
{
    EXPECT_EQ(ErrorOf(QByteArray()), QStringLiteral("JPEG error #%1").arg(int(JERR_INPUT_EMPTY)));
    EXPECT_EQ(ErrorOf(QByteArray("not a picture")), QStringLiteral("JPEG error #%1").arg(int(JERR_NO_SOI)));
    // A header that claims a huge picture is refused before anything is
    // allocated.
    QByteArray Big = Logo();
    const qsizetype Sof = FindSof(Big);
    ASSERT_GT(Sof, 0);
    Big[Sof + 5] = char(0x4E); // height 20000
    Big[Sof + 6] = char(0x20);
    Big[Sof + 7] = char(0x4E); // width 20000
    Big[Sof + 8] = char(0x20);
    EXPECT_EQ(ErrorOf(Big), QStringLiteral("JPEG error #%1").arg(int(JERR_IMAGE_TOO_BIG)));
}

TEST(JpegDecoder, DamagedDataNeverReadsOutside)
{
    const QByteArray Data = Logo();
    ASSERT_FALSE(Data.isEmpty());
    static const QRegularExpression Pattern(QStringLiteral("^JPEG error #\\d+$"));
    int Errors = 0;
    const auto Check = [&](const QByteArray &B) {
        try {
            const QImage Img = DecodeJpeg(B);
            EXPECT_FALSE(Img.isNull());
        } catch (const EJPEG &E) {
            ++Errors;
            EXPECT_TRUE(Pattern.match(E.Message()).hasMatch()) << E.Message().toStdString();
        }
    };
    // Cut short anywhere (a copy of exactly that size, so that a read past
    // the end is caught by the sanitizer).
    for (qsizetype N = 0; N < Data.size(); N += 97)
        Check(QByteArray(Data.constData(), N));
    // Single bytes changed across the whole file.
    for (qsizetype I = 0; I < Data.size(); I += 31) {
        QByteArray B = Data;
        B[I] = char(B[I] ^ 0xA5);
        Check(B);
    }
    EXPECT_GT(Errors, 0);
}
