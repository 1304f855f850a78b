#include "scanner/core/query.h"
#include "common/checked.h"
#include "common/codepage.h"
#include "common/savewhole.h"
#include "common/systext.h"

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
const char16_t *const kLineBreak = u"\n\r";

// Wall-clock date and time as a TDateTime, without a detour through the time
// zone (a bound in a daylight-saving gap keeps the hour it was given).
TDateTime WallDateTime(const QDate &Date, qint64 Ms)
{
    const qint64 Days = kEpoch.daysTo(Date);
    const double Frac = double(Ms) / double(kMsPerDay);
    return Days >= 0 ? double(Days) + Frac : double(Days) - Frac;
}

} // namespace

// ------------------------------------------------------------ parameters

TDateTime ReportMoment(const QDate &Date, int Hours, int Minutes)
{
    return WallDateTime(Date, qint64(Hours) * 3600000 + qint64(Minutes) * 60000);
}

int32_t ReportNumber(bool Use, const QString &Text)
{
    return Use ? TryStrToInt(Text).value_or(-1) : -1;
}

bool PassesReportFilter(const TTelegram &T, const TReportParams &P)
{
    if (T.Time() < P.ReportBegin || T.Time() > P.ReportEnd)
        return false;
    if (P.ReportStation != -1 && T.GetMaster() != P.ReportStation)
        return false;
    if (P.ReportPanel != -1 && T.GetClient() != P.ReportPanel)
        return false;
    return P.ReportShowErrors || !T.HasError();
}

// ------------------------------------------------------------ quick dates

QStringList QuickDateCaptions()
{
    return {QString::fromUtf8("Сейчас"),       QString::fromUtf8("1 час назад"), QString::fromUtf8("4 часа назад"),
            QString::fromUtf8("Вчера"),        QString::fromUtf8("Позавчера"),   QString::fromUtf8("Неделю назад"),
            QString::fromUtf8("Месяц назад")};
}

TWallMoment WallMoment(const QDateTime &D)
{
    const QDateTime L = D.toLocalTime();
    return {L.date(), L.time()};
}

TWallMoment QuickDateMoment(int Item, const TWallMoment &Now)
{
    auto HoursBack = [&Now](int H) {
        qint64 Ms = Now.Time.msecsSinceStartOfDay() - qint64(H) * 3600000;
        QDate D = Now.Date;
        while (Ms < 0) {
            Ms += kMsPerDay;
            D = D.addDays(-1);
        }
        return TWallMoment{D, QTime::fromMSecsSinceStartOfDay(int(Ms))};
    };
    switch (Item) {
    case qdHourAgo:
        return HoursBack(1);
    case qdFourHoursAgo:
        return HoursBack(4);
    case qdYesterday:
        return {Now.Date.addDays(-1), Now.Time};
    case qdDayBefore:
        return {Now.Date.addDays(-2), Now.Time};
    case qdWeekAgo:
        return {Now.Date.addDays(-7), Now.Time};
    case qdMonthAgo:
        // addMonths keeps the day, or takes the last day of a shorter month.
        return {Now.Date.addMonths(-1), Now.Time};
    default:
        return Now;
    }
}

// ------------------------------------------------------------ logs

int FindLogOverlap(const std::vector<const TLogReader *> &Logs)
{
    for (size_t I = 1; I < Logs.size(); ++I)
        if (Logs[I]->BeginTime() <= Logs[I - 1]->EndTime())
            return int(I);
    return -1;
}

QString LogOverlapText(const QString &First, const QString &Second)
{
    const QString Br = QString::fromUtf16(kLineBreak);
    return QString::fromUtf8("Журналы") + Br + First + Br + Second + Br + QString::fromUtf8("перекраваются по времени.");
}

QString QueryLimitText()
{
    return QString::fromUtf8("Слишком много записей. Объем выборки ограничивается первыми ") +
           QString::number(TLogQuery::kMaxResults) + QString::fromUtf8(" записями");
}

void TLogQuery::Take(std::unique_ptr<TTelegram> T, const TReportParams &P, TTelegramVector &Results, bool &Stop)
{
    ++FRead;
    if (!PassesReportFilter(*T, P))
        return; // freed here
    if (Results.size() < size_t(kMaxResults)) {
        Results.push_back(std::move(T));
        return;
    }
    // One passing telegram too many: the result keeps the first ones.
    T.reset();
    Stop = true;
    if (OnLimit)
        OnLimit();
}

void TLogQuery::Run(const std::vector<TLogReader *> &Logs, const TReportParams &P, TTelegramVector &Results,
                    bool &Stop)
{
    FRead = 0;
    for (TLogReader *L : Logs) {
        if (Stop)
            break;
        // The log was whole when it was connected: a record that no longer
        // reads means another program changed it (or the medium failed),
        // and the user is told which log, not which record check failed.
        auto Read = [L](bool First) {
            try {
                return First ? L->ReadFirst() : L->ReadNext();
            } catch (const ELogChanged &) {
                throw;
            } catch (const Exception &) {
                throw ELogChanged(L->FileName());
            }
        };
        Take(Read(true), P, Results, Stop);
        while (!L->Eof() && !Stop) {
            Take(Read(false), P, Results, Stop);
            if (OnProgress)
                OnProgress(FRead);
        }
        // Events are let in while reading, and another program may rewrite
        // a log at any time: every byte it held when connected is read, also
        // after a stop, and must be what was read then.
        L->CheckUnchanged();
    }
}

// ------------------------------------------------------------ report texts

QStringList GetReportParamLines(const TReportParams &P)
{
    QStringList L;
    L << QString::fromUtf8(" Выборка на период ") + SysDateTimeText(P.ReportBegin) + QString::fromUtf8(" по ") +
             SysDateTimeText(P.ReportEnd);
    if (P.ReportStation >= 0)
        L << QString::fromUtf8(" Номер ПЦО ") + QString::number(P.ReportStation);
    if (P.ReportPanel >= 0)
        L << QString::fromUtf8(" Номер ППК ") + QString::number(P.ReportPanel);
    if (!P.ReportShowErrors)
        L << QString::fromUtf8(" Вывод телеграмм без ошибок");
    return L;
}

QString ExportLine(const TTelegram &T)
{
    const QDateTime D = DateTimeToQt(T.Time());
    const QLatin1Char Blank(' ');
    return D.toString(QStringLiteral("dd.MM.yy ")) + D.toString(QStringLiteral("hh.mm.ss ")) +
           T.GetMasterText().rightJustified(4, Blank) + T.GetDirectionText().rightJustified(5, Blank) +
           T.GetClientText().rightJustified(4, Blank) + QStringLiteral("   ") + T.GetContents();
}

QStringList ExportTextLines(const TReportParams &P, const TTelegramVector &Results, const QDateTime &Now)
{
    QStringList L;
    L << QString::fromUtf8("Результаты отчета");
    L << QString::fromUtf8("Дата ") + SysDateTimeText(Now);
    L << QString::fromUtf8("Параметр отчета:");
    L << GetReportParamLines(P);
    L << QString();
    L << QString::fromUtf8(" Дата     Время    ПЦО Нарп. ППК   Содержание                   ");
    L << QString(66, QLatin1Char('-'));
    for (const auto &T : Results)
        L << ExportLine(*T);
    L << QString();
    L << QString::number(Results.size()) + QString::fromUtf8(" записей");
    return L;
}

bool WriteTextFile(const QString &FileName, const QStringList &Lines, QString *Reason)
{
    QByteArray Data;
    for (const QString &Line : Lines) {
        Data += ToCp1251(Line);
        Data += "\r\n";
    }
    // A pipe or a device is written to as it is, never waited for without
    // end; a plain file is replaced.
    return SaveWhole(FileName, Data, Reason);
}
