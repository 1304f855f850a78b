#pragma once
// Dates and times as the system shows them: the short date format, the long
// time format, and the date-and-time text built from both.
#include "common/tdatetime.h"
#include <QDate>
#include <QString>
#include <QTime>

// The system's short date format and long time format (the latter without a
// time zone, which the long time format of the desktop never showed).
QString SysShortDateText(const QDate &D);
QString SysLongTimeText(const QTime &T);
// Short date, a blank and long time; a moment at midnight shows the date
// alone.
QString SysDateTimeText(const QDateTime &D);
QString SysDateTimeText(TDateTime T);
