/*
 * Converts between TDateTime and QDateTime through whole days from the epoch plus milliseconds of
 * the day, in local time.
 */
#include "common/tdatetime.h"
#include <cmath>

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
} // namespace

TDateTime DateTimeFromQt(const QDateTime &D)
{
    const QDateTime L = D.toLocalTime();
    // For 29.12.1899 12:00, Days is -1 and Ms 43200000, giving -1.5.
    const qint64 Days = kEpoch.daysTo(L.date());
    const qint64 Ms = L.time().msecsSinceStartOfDay();
    // Before the epoch the fraction counts forwards from the (negative) day.
    return Days >= 0 ? double(Days) + double(Ms) / kMsPerDay : double(Days) - double(Ms) / kMsPerDay;
}

QDateTime DateTimeToQt(TDateTime T)
{
    double Whole = std::trunc(T);
    double Frac = std::fabs(T - Whole);
    qint64 Ms = std::llround(Frac * kMsPerDay);
    // Rounding can reach a full day: 0.99999999999 gives 86400000 ms, which becomes 00:00 of the
    // next day, counted away from the epoch.
    if (Ms >= kMsPerDay) {
        Ms -= kMsPerDay;
        Whole += T < 0 ? -1 : 1;
    }
    const QDate D = kEpoch.addDays(qint64(Whole));
    return QDateTime(D, QTime::fromMSecsSinceStartOfDay(int(Ms)));
}
