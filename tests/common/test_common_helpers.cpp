/*
 * Checks the code-page converters, the range- and overflow-checked integer helpers with
 * string-to-integer parsing, and the conversion between QDateTime and TDateTime day counts.
 */
#include "common/checked.h"
#include "common/codepage.h"
#include "common/tdatetime.h"
#include <gtest/gtest.h>

TEST(CodePage, Cp1251RoundTripAndUnknownCharacters)
{
    const QString Text = QString::fromUtf8("ППК Лорин6 ёЁ №");
    const QByteArray B = ToCp1251(Text);
    // Each character of the text becomes exactly one byte, so the byte count equals the character
    // count.
    ASSERT_EQ(B.size(), Text.size());
    EXPECT_EQ(uint8_t(B[0]), 0xCF); // П
    EXPECT_EQ(uint8_t(B[B.size() - 1]), 0xB9); // №
    EXPECT_EQ(FromCp1251(B), Text);
    // A character the code page has becomes its single byte; one it lacks becomes '?'.
    EXPECT_EQ(ToCp1251(QString::fromUtf8("a€b✓")), QByteArray("a\x88" "b?"));
    EXPECT_EQ(ToCp1251(QString::fromUtf8("✓")), QByteArray("?"));
}

TEST(CodePage, Oem866)
{
    const QByteArray B("\x8F\x8F\x8A", 3); // ППК in code page 866
    EXPECT_EQ(FromOem866(B), QString::fromUtf8("ППК"));
}

TEST(Checked, RangeAndOverflow)
{
    EXPECT_EQ(RangeCheck<uint8_t>(255), 255);
    EXPECT_THROW(RangeCheck<uint8_t>(256), ERangeError);
    EXPECT_THROW(RangeCheck<uint16_t>(-1), ERangeError);
    EXPECT_THROW(CheckedAdd<int32_t>(0x7FFFFFFF, 1), EIntOverflow);
    EXPECT_EQ(CheckedMul<int32_t>(1000, 1000), 1000000);
}

TEST(Checked, StrToInt)
{
    // Hex is accepted with either a '$' or a '0x' prefix, so "$1F" is 31; empty text, a leading
    // blank, trailing letters and a value past the qint32 range all fail.
    struct Case {
        const char *Text;
        bool Ok;
        qint32 Value;
    } Cases[] = {{"12", true, 12}, {"-7", true, -7}, {"$1F", true, 31}, {"0x10", true, 16},
                 {"", false, 0},   {" 1", false, 0}, {"1a", false, 0},  {"99999999999", false, 0}};
    for (const Case &C : Cases) {
        // The non-raising form agrees with StrToInt on every text.
        const std::optional<qint32> Tried = TryStrToInt(QString::fromUtf8(C.Text));
        EXPECT_EQ(Tried.has_value(), C.Ok) << C.Text;
        if (C.Ok) {
            EXPECT_EQ(Tried.value_or(0), C.Value) << C.Text;
            EXPECT_EQ(StrToInt(QString::fromUtf8(C.Text)), C.Value) << C.Text;
        } else {
            try {
                StrToInt(QString::fromUtf8(C.Text));
                ADD_FAILURE() << C.Text;
            } catch (const EConvertError &E) {
                // A failed parse raises EConvertError, whose message quotes the text as it was
                // given.
                EXPECT_EQ(E.Message(), QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(C.Text)));
            }
        }
    }
}

TEST(DateTime, MillisecondExactRoundTrip)
{
    // Day 0 is midnight of 1899-12-30, so noon of 1900-01-01 is two days and a half: 2.5.
    const QDateTime Epoch(QDate(1899, 12, 30), QTime(0, 0));
    EXPECT_DOUBLE_EQ(DateTimeFromQt(Epoch), 0.0);
    const QDateTime D(QDate(2026, 12, 14), QTime(9, 43, 25, 123));
    const TDateTime T = DateTimeFromQt(D);
    EXPECT_EQ(DateTimeToQt(T), D);
    EXPECT_DOUBLE_EQ(DateTimeFromQt(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
    // From the first to the last millisecond of a day (86399999), the round trip keeps every
    // millisecond.
    for (int Ms : {0, 1, 999, 86399999}) {
        const QDateTime X(QDate(2025, 3, 30), QTime::fromMSecsSinceStartOfDay(Ms));
        EXPECT_EQ(DateTimeToQt(DateTimeFromQt(X)), X) << Ms;
    }
}
