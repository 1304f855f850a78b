#pragma once
// TDateTime: days since 30.12.1899 as a double, the fraction being the time of
// day. Converted to and from local QDateTime, exact to the millisecond.
#include <QDateTime>

using TDateTime = double;

TDateTime DateTimeFromQt(const QDateTime &D);
QDateTime DateTimeToQt(TDateTime T);
