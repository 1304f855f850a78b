// The progress gauge of a query: the values it shows whenever the window
// takes events or paints it (at the looks at events, the limit box, the box
// of a reading error, the end), and how often it is set.
#include "common/utext.h"
#include "tests/scanner/queryfixture.h"
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Watches the gauge during a query: its value at every turn of the event
// loop while the query reads, boxes' own loops aside (from a box's showing
// to its end), at every paint while the query reads, when a message box
// comes up, and the number of changes.
class TGaugeWatch : public QObject {
public:
    TGaugeWatch(TNXRScan &W, QProgressBar &Gauge) : FW(W), FGauge(Gauge), FTurn(new QTimer(this))
    {
        FTurn->setInterval(0);
        connect(FTurn, &QTimer::timeout, this, [this] {
            if (FW.QueryRunning() && FBoxes == 0)
                Add(Turns, FGauge.value());
        });
        FTurn->start();
        connect(&FGauge, &QProgressBar::valueChanged, this, [this] { ++Changes; });
        FGauge.installEventFilter(this);
        qApp->installEventFilter(this);
    }
    ~TGaugeWatch() override { qApp->removeEventFilter(this); }

    // Distinct values in the order seen.
    QList<int> Turns;
    QList<int> Painted;
    // Value and visibility of the gauge as each box came up.
    QList<int> AtBox;
    QList<bool> ShownAtBox;
    int Changes = 0;

protected:
    bool eventFilter(QObject *O, QEvent *E) override
    {
        if (O == &FGauge && E->type() == QEvent::Paint && FW.QueryRunning())
            Add(Painted, FGauge.value());
        if (E->type() == QEvent::Show && qobject_cast<QMessageBox *>(O)) {
            AtBox << FGauge.value();
            ShownAtBox << FGauge.isVisible();
            ++FBoxes;
            connect(O, &QObject::destroyed, this, [this] { --FBoxes; });
        }
        return false;
    }

private:
    static void Add(QList<int> &L, int V)
    {
        if (L.isEmpty() || L.back() != V)
            L << V;
    }
    TNXRScan &FW;
    QProgressBar &FGauge;
    QTimer *FTurn;
    int FBoxes = 0;
};

class QueryGauge : public QueryWindow {};

// The values in full, for the failure messages.
std::string Text(const QList<int> &L)
{
    std::string R;
    for (int V : L)
        R += std::to_string(V) + ' ';
    return R;
}

// Total 2600 in every case: Step 26.
TEST_F(QueryGauge, ShowsTheCountReadWheneverItCanBeSeen)
{
    struct TCase {
        const char *Name;
        std::vector<int> Sizes;
        // The period begins at this hour; log i holds telegrams of hour i + 1.
        int FromHour;
        // The log whose second record no longer reads, or -1.
        int Spoilt;
        // The gauge when the limit box or the error box comes up (-1: no
        // box), and when the reading ends.
        int AtBox;
        int AtEnd;
        QString Box;
    };
    const QString Limit = U("Слишком много записей. Объем выборки ограничивается первыми 2000 записями");
    const TCase Cases[] = {
        // First records at 26 (a step), 1326 (a step, a log of one record)
        // and 2600: the gauge is set after the records read next only.
        {"whole reading", {25, 1300, 1, 1273, 1}, 3, -1, -1, 2599, QString()},
        // The 2001st found is read next: the box shows the count before it.
        {"limit reached by a record read next", {1500, 1100}, 0, -1, 2000, 2001, Limit},
        {"limit reached by a log's first record", {2000, 600}, 0, -1, 2000, 2000, Limit},
        {"a record no longer reads", {2597, 3}, 2, 1, 2597, 2597, QString()},
    };
    for (const TCase &C : Cases) {
        SCOPED_TRACE(C.Name);
        TTempCwd Here;
        Boxes.Clear();
        std::vector<QString> Names;
        for (size_t I = 0; I < C.Sizes.size(); ++I)
            Names.push_back(WriteScanLog(int(I) + 1, TelegramSeries(C.Sizes[I], DayAt(1 + int(I), 0))));
        ASSERT_NO_FATAL_FAILURE(Open());
        ASSERT_EQ(W->LogReaders().size(), C.Sizes.size());
        if (C.Spoilt >= 0) {
            ASSERT_NO_FATAL_FAILURE(SpoilSecondRecord(Names[size_t(C.Spoilt)]));
        }
        Show("ExecuteTS");
        SetPeriod(kQueryDay, C.FromHour, 0, kQueryDay, 23, 59);
        auto *Gauge = Child<QProgressBar>("ReportState");
        int Total = 0;
        for (int S : C.Sizes)
            Total += S;
        const int Step = Total / 100;

        // Events are let in when the count read after a record read next is
        // a multiple of Step; first records are not followed by a look.
        QList<int> Looks;
        int Read = 0;
        for (size_t I = 0; I < C.Sizes.size(); ++I) {
            ++Read;
            const int Last = int(I) == C.Spoilt ? 1 : C.Sizes[I];
            for (int R = 1; R < Last && Read < C.AtEnd; ++R)
                if (++Read % Step == 0)
                    Looks << Read;
        }

        {
            TGaugeWatch Watch(*W, *Gauge);
            Run();
            EXPECT_EQ(Text(Watch.Turns), Text(Looks));
            // Painted only with the values of those looks, the box's and
            // the end's.
            QList<int> Allowed = Looks;
            Allowed << C.AtBox << C.AtEnd;
            for (int V : Watch.Painted)
                EXPECT_TRUE(Allowed.contains(V)) << V;
            // Set at the looks, not after every record.
            EXPECT_GE(Watch.Changes, int(Looks.size()));
            EXPECT_LE(Watch.Changes, Total / Step + 3);
            if (C.AtBox >= 0) {
                ASSERT_EQ(Watch.AtBox.size(), 1);
                EXPECT_EQ(Watch.AtBox[0], C.AtBox);
                EXPECT_TRUE(Watch.ShownAtBox[0]);
            } else {
                EXPECT_TRUE(Watch.AtBox.isEmpty());
            }
        }
        EXPECT_EQ(Gauge->value(), C.AtEnd);
        if (C.Spoilt >= 0) {
            // The reading ended with an exception: the gauge stays up.
            ASSERT_EQ(Boxes.Texts().size(), 1);
            EXPECT_EQ(Boxes.Texts()[0], U("Ошибка открытия журнала \n\r") + Names[size_t(C.Spoilt)]);
            EXPECT_TRUE(Gauge->isVisible());
        } else {
            EXPECT_EQ(Boxes.Texts(), C.Box.isEmpty() ? QStringList() : QStringList{C.Box});
            EXPECT_FALSE(Gauge->isVisible());
            EXPECT_EQ(Shown(), QStringLiteral("ReportTS"));
        }
        W.reset();
        Rep.reset();
    }
}

} // namespace
