// The delay look-up both panel families share: the row or caption of a value,
// and what a value that no row holds gives.
#include "model/paneltables.h"
#include <gtest/gtest.h>

namespace {
const QString Missing = QStringLiteral("-");

struct TDelayCase {
    uint16_t Value;
    int32_t FirstRow;
    int32_t Row;         // expected row, -1 for none
    const char *Caption; // expected caption, Missing when none
};

const TDelayCase DelayCases[] = {
    {0, 0, 0, "(нет)"},
    {8, 0, 1, "6 сек."},
    {152, 0, 10, "2.5 мин"},
    {240, 0, 13, "4 мин."},
    {8, 1, 1, "6 сек."},
    {240, 13, 13, "4 мин."},
    // 0 is in row 0 only: from row 1 on, no row holds it.
    {0, 1, -1, nullptr},
    {8, 2, -1, nullptr},
    // Values between or past the rows.
    {4, 0, -1, nullptr},
    {7, 0, -1, nullptr},
    {244, 0, -1, nullptr},
    {0xFFFF, 0, -1, nullptr},
    // A first row past the table finds nothing.
    {240, 14, -1, nullptr},
};
} // namespace

TEST(DelayLookup, RowAndCaptionOfEachValue)
{
    for (const TDelayCase &C : DelayCases) {
        SCOPED_TRACE(testing::Message() << "value " << C.Value << " from row " << C.FirstRow);
        EXPECT_EQ(DelayRow(C.Value, C.FirstRow), C.Row);
        const QString Expected = C.Caption ? QString::fromUtf8(C.Caption) : Missing;
        EXPECT_EQ(DelayCaption(C.Value, Missing, C.FirstRow), Expected);
        if (C.Row >= 0) {
            EXPECT_EQ(DelayTable[C.Row].Value, C.Value);
        }
    }
}

TEST(DelayLookup, DefaultsSearchEveryRowAndGiveAnEmptyText)
{
    for (int32_t Row = 0; Row < DelayTable.Count(); ++Row) {
        EXPECT_EQ(DelayRow(DelayTable[Row].Value), Row);
        EXPECT_EQ(DelayCaption(DelayTable[Row].Value), DelayTable[Row].Caption);
    }
    EXPECT_EQ(DelayRow(5), -1);
    EXPECT_TRUE(DelayCaption(5).isNull());
}
