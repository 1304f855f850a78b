// Value tables that the panel families share.
#include "model/paneltables.h"

const TLorin6Table<TLorin6DelayEntry, 14> DelayTable{{
    TLorin6DelayEntry{QString::fromUtf8("(нет)"), 0},
    TLorin6DelayEntry{QString::fromUtf8("6 сек."), 8},
    TLorin6DelayEntry{QString::fromUtf8("10 сек."), 12},
    TLorin6DelayEntry{QString::fromUtf8("14 сек."), 16},
    TLorin6DelayEntry{QString::fromUtf8("18 сек."), 20},
    TLorin6DelayEntry{QString::fromUtf8("30 сек."), 32},
    TLorin6DelayEntry{QString::fromUtf8("46 сек."), 48},
    TLorin6DelayEntry{QString::fromUtf8("1 мин."), 60},
    TLorin6DelayEntry{QString::fromUtf8("1.5 мин."), 92},
    TLorin6DelayEntry{QString::fromUtf8("2 мин."), 120},
    TLorin6DelayEntry{QString::fromUtf8("2.5 мин"), 152},
    TLorin6DelayEntry{QString::fromUtf8("3 мин."), 180},
    TLorin6DelayEntry{QString::fromUtf8("3.5 мин"), 212},
    TLorin6DelayEntry{QString::fromUtf8("4 мин."), 240},
}};
