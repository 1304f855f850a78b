#pragma once
// Queries over the connected scan logs: the query parameters and the filter,
// the quick date choices, the overlap check of the logs, the reading of the
// logs into a result of at most 2000 telegrams, the parameter lines of the
// report and the text export (code page 1251, CR LF).
#include "common/tdatetime.h"
#include "scanner/core/logger.h"
#include "scanner/core/telegram.h"
#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using TTelegramVector = std::vector<std::unique_ptr<TTelegram>>;

// The parameters of a query; both bounds belong to the period.
struct TReportParams {
    TDateTime ReportBegin = 0;
    TDateTime ReportEnd = 0;
    // -1: no filter.
    int32_t ReportStation = -1;
    int32_t ReportPanel = -1;
    bool ReportShowErrors = true;
};

// A bound of the period: the date's whole day plus Hours:Minutes:00.000.
TDateTime ReportMoment(const QDate &Date, int Hours, int Minutes);
// The station or panel filter of a query: the number in Text (the class
// library's string-to-integer conversion) when Use is set; -1 when Use is
// clear or the text does not convert.
int32_t ReportNumber(bool Use, const QString &Text);
// T belongs to the result: within the period, of the station and panel
// asked for, and faultless unless faulty telegrams are kept.
bool PassesReportFilter(const TTelegram &T, const TReportParams &P);

// The quick date choices, in the order of their menu items.
enum TQuickDate : int {
    qdNow = 0,
    qdHourAgo,
    qdFourHoursAgo,
    qdYesterday,
    qdDayBefore,
    qdWeekAgo,
    qdMonthAgo,
};
constexpr int kQuickDateCount = 7;
QStringList QuickDateCaptions();
// A moment on the wall clock (no time zone): what the date, hour and minute
// edits of a bound show.
struct TWallMoment {
    QDate Date;
    QTime Time;
    bool operator==(const TWallMoment &O) const = default;
};
TWallMoment WallMoment(const QDateTime &D);
// The moment an item stands for at Now, counted on the wall clock: hours
// back, days back, or the same day and time one calendar month back, a day
// beyond the end of that month becoming its last day. An unknown item gives
// Now.
TWallMoment QuickDateMoment(int Item, const TWallMoment &Now);

// Connected logs must follow each other in time: the index i >= 1 of the
// first log that begins no later than log i - 1 ends, or -1 when they do.
int FindLogOverlap(const std::vector<const TLogReader *> &Logs);
// The box text that refuses a query over logs First and Second.
QString LogOverlapText(const QString &First, const QString &Second);

// Reads the connected logs, in their order, into a query result.
class TLogQuery {
public:
    static constexpr int kMaxResults = 2000;

    // Runs after every ReadNext with the number of telegrams read so far
    // (the caller shows progress and lets events in).
    std::function<void(int64_t Read)> OnProgress;
    // Runs once, when a telegram passes while the result is full already.
    std::function<void()> OnLimit;

    // Appends the telegrams that pass to Results while it holds fewer than
    // kMaxResults. Stop is looked at before every read (the caller may set
    // it from OnProgress); reaching the limit sets it. Each log is read as
    // long as it was when connected (what another scanner appended since
    // is not part of it). A log that no longer reads, or whose bytes, read
    // to the end, are not those it held when connected, ends the reading
    // with ELogChanged of its name; Results keeps what was found before.
    void Run(const std::vector<TLogReader *> &Logs, const TReportParams &P, TTelegramVector &Results,
             bool &Stop);
    // Telegrams read by the last run.
    int64_t Read() const { return FRead; }

private:
    void Take(std::unique_ptr<TTelegram> T, const TReportParams &P, TTelegramVector &Results, bool &Stop);
    int64_t FRead = 0;
};
// The limit box text.
QString QueryLimitText();

// The report's parameter lines: the period, the station and panel filters
// that are on, and whether faulty telegrams were left out.
QStringList GetReportParamLines(const TReportParams &P);

// One telegram of the text export: date "dd.mm.yy ", time "hh.nn.ss ", the
// station right-aligned in 4, the direction in 5, the panel in 4 (longer
// texts whole), three blanks and the contents.
QString ExportLine(const TTelegram &T);
// Every line of the text export, made at Now.
QStringList ExportTextLines(const TReportParams &P, const TTelegramVector &Results, const QDateTime &Now);
// Writes Lines in code page 1251, each ended by CR LF, replacing the file
// (written beside it and then renamed, so that a failed write leaves an
// existing file as it was; a pipe or a device of that name is written to
// directly, as SaveWhole does).
// False when the file could not be created or written; Reason (when given)
// then says why in the system's words.
bool WriteTextFile(const QString &FileName, const QStringList &Lines, QString *Reason = nullptr);
