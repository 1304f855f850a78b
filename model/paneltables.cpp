// Value tables that the panel families share.
#include "model/paneltables.h"

// Values rise strictly from row to row, so each value sits in one row only, and row 0, holding 0,
// is the "no delay" entry.
const TCheckedTable<TDelayEntry, DelayCount> DelayTable{{
    TDelayEntry{QString::fromUtf8("(нет)"), 0},
    TDelayEntry{QString::fromUtf8("6 сек."), 8},
    TDelayEntry{QString::fromUtf8("10 сек."), 12},
    TDelayEntry{QString::fromUtf8("14 сек."), 16},
    TDelayEntry{QString::fromUtf8("18 сек."), 20},
    TDelayEntry{QString::fromUtf8("30 сек."), 32},
    TDelayEntry{QString::fromUtf8("46 сек."), 48},
    TDelayEntry{QString::fromUtf8("1 мин."), 60},
    TDelayEntry{QString::fromUtf8("1.5 мин."), 92},
    TDelayEntry{QString::fromUtf8("2 мин."), 120},
    TDelayEntry{QString::fromUtf8("2.5 мин"), 152},
    TDelayEntry{QString::fromUtf8("3 мин."), 180},
    TDelayEntry{QString::fromUtf8("3.5 мин"), 212},
    TDelayEntry{QString::fromUtf8("4 мин."), 240},
}};

int32_t DelayRow(uint16_t Value, int32_t FirstRow)
{
    // Example: DelayRow(20) stops at row 4. DelayRow(20, 5) starts past that row and gives -1, as
    // does any FirstRow at or past the count. A negative FirstRow reaches operator[] and raises
    // ERangeError.
    for (int32_t Row = FirstRow; Row < DelayTable.Count(); ++Row)
        if (DelayTable[Row].Value == Value)
            return Row;
    return -1;
}

QString DelayCaption(uint16_t Value, const QString &Missing, int32_t FirstRow)
{
    const int32_t Row = DelayRow(Value, FirstRow);
    // The -1 is tested before indexing, because operator[] would raise on it.
    return Row < 0 ? Missing : DelayTable[Row].Caption;
}
