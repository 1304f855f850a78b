// The connected logs of the processing page: the logs found at start, their
// order by begin time, the list's texts, connecting a file by hand with its
// refusals, and disconnecting.
#include "scanner/core/logger.h"
#include "common/systext.h"
#include "common/utext.h"
#include "tests/scanner/queryfixture.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <sys/stat.h>

namespace {

QString TimeText(TDateTime T)
{
    const QDateTime D = DateTimeToQt(T);
    return SysShortDateText(D.date()) + QLatin1Char(' ') + SysLongTimeText(D.time());
}

// The list row of a log.
QString Row(const QString &File, TDateTime Begin, TDateTime End)
{
    return QStringLiteral(" (") + File + QStringLiteral(")|") + TimeText(Begin) + QLatin1Char('|') + TimeText(End);
}

QString WriteBytes(const QString &Name, const QByteArray &Data)
{
    QFile F(Name);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Data);
    return QFileInfo(Name).absoluteFilePath();
}

QByteArray ReadBytes(const QString &Name)
{
    QFile F(Name);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly));
    return F.readAll();
}

class QueryLogs : public QueryWindow {
protected:
    QStringList Connected()
    {
        QStringList R;
        for (const auto &L : W->LogReaders())
            R << L->FileName();
        return R;
    }
    void ClickAddLog(const QString &Path)
    {
        Files.Queue(Path);
        QTest::mouseClick(Child<QPushButton>("AddLog"), Qt::LeftButton);
    }
};

TEST_F(QueryLogs, StartConnectsOnlyValidLogsNamedLikeScanLogs)
{
    const QString Good = WriteScanLog(1, TelegramSeries(3, DayAt(10, 0)));
    // The pattern without the signature, the signature without a record,
    // and a valid log under another name.
    WriteBytes(QStringLiteral("_ABCDEFG.log"), QByteArray("SLoX") + ReadBytes(Good).mid(4));
    WriteBytes(QStringLiteral("_HIJKLMN.log"), QByteArray("SLog"));
    WriteBytes(QStringLiteral("scan.log"), ReadBytes(Good));
    WriteBytes(QStringLiteral("_N1O90010.log"), ReadBytes(Good));
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("_OPQRSTU.log")));
    // A pipe of that pattern would block a reader that opens it.
    ASSERT_EQ(::mkfifo("_PIPEPIP.log", 0600), 0);
    ASSERT_NO_FATAL_FAILURE(Open());

    EXPECT_EQ(Connected(), QStringList{Good});
    EXPECT_EQ(Good, QDir::currentPath() + QLatin1Char('/') + QFileInfo(Good).fileName());
    auto *List = Child<TGridView>("LogList");
    EXPECT_EQ(List->model()->columnCount(), 3);
    const QStringList Titles = {U("Имя файла"), U("Начало"), U("Конец")};
    const int Widths[] = {260, 110, 110};
    for (int C = 0; C < 3; ++C) {
        EXPECT_EQ(List->model()->headerData(C, Qt::Horizontal, Qt::DisplayRole).toString(), Titles[C]);
        // A time column is wider only when the font needs it.
        if (C == 0) {
            EXPECT_EQ(List->columnWidth(C), Widths[C]);
        } else {
            EXPECT_GE(List->columnWidth(C), Widths[C]);
            EXPECT_GE(List->columnWidth(C), List->fontMetrics().horizontalAdvance(TimeText(DayAt(23, 58, 58))));
        }
    }
    // 16 pixels, or more when the font needs it.
    EXPECT_GE(List->verticalHeader()->defaultSectionSize(), 16);
    EXPECT_EQ(Rows("LogList"), QStringList{Row(Good, DayAt(10, 0), DayAt(10, 0, 2))});
}

// Each row shows its text whole: below the 2-pixel top margin the leading
// "_" of every log name and the descenders need the font's full height.
TEST_F(QueryLogs, LogRowsAreAsTallAsTheirFontNeeds)
{
    WriteScanLog(1, TelegramSeries(2, DayAt(10, 0)));
    WriteScanLog(2, TelegramSeries(2, DayAt(11, 0)));
    struct TFontBack {
        QFont Old = QApplication::font();
        ~TFontBack() { QApplication::setFont(Old); }
    } Back;
    // The program's font, a small and a large one.
    for (int Points : {0, 7, 16}) {
        QFont F = Back.Old;
        if (Points > 0)
            F.setPointSize(Points);
        QApplication::setFont(F);
        ASSERT_NO_FATAL_FAILURE(Open());
        auto *List = Child<TGridView>("LogList");
        Show("ExecuteTS");
        ASSERT_EQ(List->model()->rowCount(), 2);
        const int Need = List->fontMetrics().height() + 4;
        for (int R = 0; R < List->model()->rowCount(); ++R) {
            EXPECT_GE(List->rowHeight(R), Need) << Points << " pt, row " << R;
            EXPECT_GE(List->rowHeight(R), 16) << Points << " pt, row " << R;
        }
        W.reset();
        Rep.reset();
    }
}

TEST_F(QueryLogs, EmptyFolderGivesAnEmptyList)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(W->LogReaders().empty());
    EXPECT_EQ(Rows("LogList"), QStringList{QStringLiteral("||")});
}

TEST_F(QueryLogs, LogsAreListedByBeginTime)
{
    // Name order differs from time order; C and D begin together.
    const QString A = WriteScanLog(1, TelegramSeries(2, DayAt(12, 0)));
    const QString B = WriteScanLog(2, TelegramSeries(1, DayAt(10, 0)));
    const QString C = WriteScanLog(3, TelegramSeries(4, DayAt(11, 0)));
    const QString D = WriteScanLog(4, TelegramSeries(1, DayAt(11, 0)));
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Connected(), (QStringList{B, C, D, A}));
    EXPECT_EQ(Rows("LogList"), (QStringList{Row(B, DayAt(10, 0), DayAt(10, 0)), Row(C, DayAt(11, 0), DayAt(11, 0, 3)),
                                            Row(D, DayAt(11, 0), DayAt(11, 0)), Row(A, DayAt(12, 0), DayAt(12, 0, 1))}));

    // A log handed over later (as a scan's stop does) takes its place too,
    // behind those that begin at the same moment.
    const QString E = WriteScanLog(5, TelegramSeries(1, DayAt(11, 0)));
    W->AddLogReader(std::make_unique<TLogReader>(E));
    EXPECT_EQ(Connected(), (QStringList{B, C, D, E, A}));
    EXPECT_EQ(Rows("LogList").size(), 5);
    EXPECT_EQ(Rows("LogList")[3], Row(E, DayAt(11, 0), DayAt(11, 0)));
}

TEST_F(QueryLogs, AddLogConnectsAChosenFileInTimeOrder)
{
    const QString A = WriteScanLog(1, TelegramSeries(2, DayAt(10, 0)));
    const QString B = WriteScanLog(2, TelegramSeries(2, DayAt(12, 0)));
    // A log of its own, moved to another folder under another name.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("sub")));
    QString Written;
    {
        TLogWriter Wr(QDir::currentPath() + QStringLiteral("/sub"), QDateTime(kQueryDay, QTime(9, 9)));
        for (const auto &X : TelegramSeries(3, DayAt(11, 0), 7, 300))
            Wr.Write(*X);
        Written = Wr.FileName();
    }
    const QString Other = QDir::currentPath() + QStringLiteral("/sub/other.log");
    ASSERT_TRUE(QFile::rename(Written, Other));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Connected(), (QStringList{A, B}));

    // Cancelled: nothing happens.
    ClickAddLog(QString());
    EXPECT_EQ(Connected(), (QStringList{A, B}));
    ASSERT_EQ(Files.Names(), QStringList{QStringLiteral("OpenLog")});
    EXPECT_EQ(Files.DefaultSuffix(), QStringLiteral("log"));
    EXPECT_FALSE(Files.LastWasSave());
    EXPECT_EQ(Files.Filters(), (QStringList{U("Log файлы (*.log)"), U("Все файлы (*)")}));

    ClickAddLog(Other);
    EXPECT_EQ(Connected(), (QStringList{A, Other, B}));
    EXPECT_EQ(Rows("LogList")[1], Row(Other, DayAt(11, 0), DayAt(11, 0, 2)));
    EXPECT_TRUE(Boxes.Texts().isEmpty()) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
}

TEST_F(QueryLogs, AddLogRefusesAFileAlreadyConnected)
{
    const QString A = WriteScanLog(1, TelegramSeries(2, DayAt(10, 0)));
    ASSERT_EQ(QFileInfo(A).fileName(), QStringLiteral("_N1O9001.log"));
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(Connected(), QStringList{A});
    // The same name in other Latin letter case (a file of its own here), and
    // the same file through a link of another name.
    const QString Lower = WriteBytes(QStringLiteral("_n1o9001.LOG"), ReadBytes(A));
    const QString Link = QDir::currentPath() + QStringLiteral("/link.log");
    ASSERT_TRUE(QFile::link(A, Link));

    for (const QString &Name : {A, Lower, Link}) {
        Boxes.Clear();
        ClickAddLog(Name);
        EXPECT_EQ(Connected(), QStringList{A}) << Name.toStdString();
        ASSERT_EQ(Boxes.Texts().size(), 1) << Name.toStdString();
        EXPECT_EQ(Boxes.Texts()[0], U("Файл ") + Name + QStringLiteral("\n\r") + U("уже есть в списке"));
        EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
        EXPECT_EQ(Boxes.Buttons()[0], QStringLiteral("OK"));
    }
}

TEST_F(QueryLogs, AddLogRefusesWhatIsNoValidLog)
{
    const QString Good = WriteScanLog(1, TelegramSeries(2, DayAt(10, 0)));
    QByteArray Cut = ReadBytes(Good);
    Cut.chop(3);
    const QString Paths[] = {
        WriteBytes(QStringLiteral("sig.log"), QByteArray("SLoG") + ReadBytes(Good).mid(4)),
        WriteBytes(QStringLiteral("empty.log"), QByteArray("SLog")),
        WriteBytes(QStringLiteral("cut.log"), Cut),
        WriteBytes(QStringLiteral("nothing.log"), QByteArray()),
    };
    // A pipe would block a reader that opens it.
    const QString Pipe = QDir::currentPath() + QStringLiteral("/pipe.log");
    ASSERT_EQ(::mkfifo(Pipe.toLocal8Bit().constData(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(W->LogReaders().size(), 1u);

    QStringList All(std::begin(Paths), std::end(Paths));
    All << Pipe;
    for (const QString &Name : All) {
        Boxes.Clear();
        ClickAddLog(Name);
        EXPECT_EQ(W->LogReaders().size(), 1u) << Name.toStdString();
        ASSERT_EQ(Boxes.Texts().size(), 1) << Name.toStdString();
        EXPECT_EQ(Boxes.Texts()[0], U("Ошибка открытия журнала ") + QStringLiteral("\n\r") + Name);
        EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
    }
}

TEST_F(QueryLogs, TheLogOfTheRunningScanIsNotConnectedByHand)
{
    TSimReceiver Rx{1};
    ASSERT_TRUE(Rx.IsOpen());
    ASSERT_NO_FATAL_FAILURE(Open());
    PressKey(W.get(), Qt::Key_F5);
    ASSERT_EQ(W->Mode(), kModeScan);
    Rx.SendFrames({KavoBytes(1, 0, 1, 0x60)});
    ASSERT_TRUE(WaitUntil([&] { return W->LogWriter() && W->LogWriter()->RecordsWritten() > 0; }));
    const QString Log = W->LogWriter()->FileName();
    ClickAddLog(Log);
    EXPECT_TRUE(W->LogReaders().empty());
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts()[0], U("Ошибка открытия журнала ") + QStringLiteral("\n\r") + Log);
    // Once the scan stops, the log is connected, and only once.
    Show("ScanTS");
    PressKey(W.get(), Qt::Key_F5);
    ASSERT_EQ(W->Mode(), kModeIdle);
    EXPECT_EQ(Connected(), QStringList{Log});
}

TEST_F(QueryLogs, RemoveLogDisconnectsTheSelectedRow)
{
    const QString A = WriteScanLog(1, TelegramSeries(1, DayAt(10, 0)));
    const QString B = WriteScanLog(2, TelegramSeries(1, DayAt(11, 0)));
    const QString C = WriteScanLog(3, TelegramSeries(1, DayAt(12, 0)));
    ASSERT_NO_FATAL_FAILURE(Open());
    auto *List = Child<TGridView>("LogList");
    auto *Remove = Child<QPushButton>("RemoveLog");
    List->SetRow(2);
    QTest::mouseClick(Remove, Qt::LeftButton);
    EXPECT_EQ(Connected(), (QStringList{A, C}));
    EXPECT_EQ(Rows("LogList"), (QStringList{Row(A, DayAt(10, 0), DayAt(10, 0)), Row(C, DayAt(12, 0), DayAt(12, 0))}));
    EXPECT_TRUE(Boxes.Texts().isEmpty());
    // The file stays on disk.
    EXPECT_TRUE(QFile::exists(B));

    List->SetRow(2);
    QTest::mouseClick(Remove, Qt::LeftButton);
    List->SetRow(1);
    QTest::mouseClick(Remove, Qt::LeftButton);
    EXPECT_TRUE(W->LogReaders().empty());
    EXPECT_EQ(Rows("LogList"), QStringList{QStringLiteral("||")});
    // The empty row: nothing to remove.
    QTest::mouseClick(Remove, Qt::LeftButton);
    EXPECT_TRUE(W->LogReaders().empty());
    EXPECT_TRUE(Boxes.Texts().isEmpty());
}

} // namespace
