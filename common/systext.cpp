/*
 * Formats dates and times with the system locale's short date and long time formats. Both formats
 * are read on first use and kept in function-local statics, so a later change of the system locale
 * is not seen.
 */
#include "common/systext.h"
#include <QDateTime>
#include <QLocale>

namespace {

// The long time format without its time-zone fields ("t"), quote-aware.
QString StripZone(const QString &F)
{
    QString R;
    bool Quoted = false;
    for (QChar C : F) {
        // A quote toggles quoting and is itself kept, so quoted literal text stays whole;
        // "HH:mm:ss t" becomes "HH:mm:ss" after trimming.
        if (C == QLatin1Char('\''))
            Quoted = !Quoted;
        if (!Quoted && C == QLatin1Char('t'))
            continue;
        R += C;
    }
    return R.trimmed();
}

const QString &ShortDateFormat()
{
    static const QString F = QLocale::system().dateFormat(QLocale::ShortFormat);
    return F;
}

const QString &LongTimeFormat()
{
    static const QString F = StripZone(QLocale::system().timeFormat(QLocale::LongFormat));
    return F;
}

} // namespace

QString SysShortDateText(const QDate &D)
{
    return QLocale::system().toString(D, ShortDateFormat());
}

QString SysLongTimeText(const QTime &T)
{
    return QLocale::system().toString(T, LongTimeFormat());
}

QString SysDateTimeText(const QDateTime &D)
{
    // Only exactly 00:00:00.000 counts; one millisecond past midnight prints the time.
    if (D.time().msecsSinceStartOfDay() == 0)
        return SysShortDateText(D.date());
    return SysShortDateText(D.date()) + QLatin1Char(' ') + SysLongTimeText(D.time());
}

QString SysDateTimeText(TDateTime T)
{
    return SysDateTimeText(DateTimeToQt(T));
}
