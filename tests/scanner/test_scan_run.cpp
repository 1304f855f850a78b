// Scans with a simulated receiver on a pseudo-terminal: start and stop, the
// telegrams in the grid and in the log, the watchdog and sequence lines, the
// rotation at 5000, the failures of the port, of the log and of a telegram's
// handling, and the close query while scanning.
#include "scanner/core/logger.h"
#include "common/startup.h"
#include "common/utext.h"
#include "scanner/nxrscan.h"
#include "tests/scanner/scanfixture.h"
#include "tests/support/busymeter.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

const char *const kWatchdog = "Ошибка связи со сканнером ";
const char *const kSequence = "Нарушена последовательность данных от ППК  ";

bool IsStatusLine(const TTelegram &T)
{
    return dynamic_cast<const TMessageTlg *>(&T) != nullptr;
}

class ScanRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Rx.IsOpen());
        W = std::make_unique<TNXRScan>();
        W->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
    }
    void TearDown() override
    {
        if (W && W->Mode() == kModeScan)
            W->ScanModeClick();
        W.reset();
    }

    template <class T>
    T *Child(const char *Name)
    {
        T *C = W->findChild<T *>(QString::fromLatin1(Name));
        EXPECT_NE(C, nullptr) << Name;
        return C;
    }
    QString State() { return Child<QLabel>("ScanState")->text(); }

    // The window shows a stopped scan as F5 leaves it: idle, port closed,
    // "Остановлен" in red, the start caption, the port choice open again and
    // no log being written.
    void ExpectShownStopped()
    {
        EXPECT_EQ(W->Mode(), kModeIdle);
        EXPECT_FALSE(W->Port().IsOpen());
        EXPECT_EQ(State(), U("Остановлен"));
        EXPECT_EQ(Child<QLabel>("ScanState")->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_EQ(Child<QPushButton>("ScanMode")->text(), U("Начать сканирование (F5)"));
        EXPECT_TRUE(Child<QComboBox>("COMPort")->isEnabled());
        EXPECT_EQ(W->LogWriter(), nullptr);
    }

    void Start()
    {
        PressKey(W.get(), Qt::Key_F5);
        ASSERT_EQ(W->Mode(), kModeScan) << Boxes.Texts().join(QStringLiteral("; ")).toStdString();
        ASSERT_TRUE(W->Port().IsOpen());
    }
    // The frame telegrams of the scan list (status lines left out).
    std::vector<const TTelegram *> Frames()
    {
        std::vector<const TTelegram *> R;
        for (int I = 0; I < W->ScanList().Count(); ++I)
            if (!IsStatusLine(*W->ScanList().Get(I)))
                R.push_back(W->ScanList().Get(I));
        return R;
    }
    int StatusLines(const char *Text)
    {
        int N = 0;
        for (int I = 0; I < W->ScanList().Count(); ++I)
            if (W->ScanList().Get(I)->GetContents() == U(Text))
                ++N;
        return N;
    }
    bool WaitFrames(size_t N, int Ms = 10000)
    {
        return WaitUntil([&] { return Frames().size() >= N; }, Ms);
    }
    // The telegrams of a log file.
    static std::vector<std::unique_ptr<TTelegram>> ReadLog(const QString &Name)
    {
        std::vector<std::unique_ptr<TTelegram>> R;
        TLogReader L(Name);
        if (!L.Valid())
            return R;
        R.push_back(L.ReadFirst());
        while (!L.Eof())
            R.push_back(L.ReadNext());
        return R;
    }
    static TFrame BytesOf(const TTelegram &T)
    {
        TFrame B;
        for (int I = 0; I < T.Count(); ++I)
            B.push_back(T.GetData(I));
        return B;
    }
    // Takes every name a log could get for the next Seconds seconds.
    QStringList TakeLogNames(int Seconds)
    {
        QStringList Taken;
        const QDateTime Now = QDateTime::currentDateTime();
        for (int Ms = 0; Ms < Seconds * 1000; ++Ms) {
            QFile F(Cwd.Path() + QLatin1Char('/') + MakeLogFileName(Now.addMSecs(Ms)));
            if (!F.exists()) {
                EXPECT_TRUE(F.open(QIODevice::WriteOnly));
                Taken << F.fileName();
            }
        }
        return Taken;
    }
    // Lets the clock leave the second the scan started in, so that the
    // rotation's log gets a name of its own.
    void LeaveStartSecond()
    {
        const int S = W->ScanStart().time().second();
        ASSERT_TRUE(WaitUntil([&] { return QTime::currentTime().second() != S; }, 2000));
    }

    TTempCwd Cwd;
    TSimReceiver Rx{1};
    TBoxAnswerer Boxes;
    std::unique_ptr<TNXRScan> W;
};

TEST_F(ScanRun, StreamedTelegramsReachTheGridAndTheLog)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(State(), U("Работа"));
    EXPECT_EQ(Child<QLabel>("ScanState")->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(Child<QPushButton>("ScanMode")->text(), U("Остановить сканирование (F5)"));
    EXPECT_FALSE(Child<QComboBox>("COMPort")->isEnabled());
    const QDateTime Begin = W->ScanStart();
    EXPECT_LE(qAbs(Begin.msecsTo(QDateTime::currentDateTime())), 2000);
    EXPECT_EQ(Child<QLabel>("ScanBegin")->text(),
              SysLongTimeText(Begin.time()) + QStringLiteral("  ") + SysShortDateText(Begin.date()));
    ASSERT_EQ(Cwd.Logs().size(), 1);

    TFrame Bad = KavoBytes(3, 0x00, 9, 0x60);
    Bad.back() ^= 0x5A;
    const std::vector<TFrame> Sent = {
        KavoBytes(5, 0x10, 300, 0x45),               // command
        VlnxBytes(2, 0x00, 7, {0x01, 0x78, 0x40}),   // Lorin6 event
        Bad,                                         // CRC fault
        VlnxBytes(256, 0x08, 512, {0x42, 0x10}),     // ROVA event
    };
    Rx.SendFrames(Sent);
    ASSERT_TRUE(WaitFrames(4));
    const auto F = Frames();
    ASSERT_EQ(F.size(), 4u);
    for (size_t I = 0; I < 4; ++I)
        EXPECT_EQ(BytesOf(*F[I]), Sent[I]) << I;

    // Cell texts, found by the rows the telegrams stand in.
    auto RowOf = [&](const TTelegram *T) {
        for (int I = 0; I < W->ScanList().Count(); ++I)
            if (W->ScanList().Get(I) == T)
                return I + 1;
        return -1;
    };
    struct {
        int Row;
        const char *Cells[5];
    } const Expected[] = {
        {RowOf(F[0]), {"5", " ---->", "300", "", "Подтв.взят.гр.5"}},
        {RowOf(F[1]), {"2", " <----", "7", "Lorin6", "Отв:Взят.гр.1 Неиспр.шл.1 "}},
        {RowOf(F[2]), {"3", " <----", "9", "Lorin6", "Ошибка контрольной суммы пакета "}},
        {RowOf(F[3]), {"256", " <----", "512", "ROVA", "Взят.гр.33 "}},
    };
    for (const auto &E : Expected) {
        for (int C = 0; C < 5; ++C)
            EXPECT_EQ(W->ScanCellText(C + 2, E.Row), U(E.Cells[C])) << E.Row << "/" << C;
        EXPECT_EQ(W->ScanCellText(0, E.Row), SysShortDateText(QDate::currentDate()));
        EXPECT_FALSE(W->ScanCellText(1, E.Row).isEmpty());
    }
    auto *Grid = Child<TGridView>("ScanGrid");
    EXPECT_EQ(Grid->RowCount(), W->ScanList().Count() + 1);

    PressKey(W.get(), Qt::Key_F5);
    ExpectShownStopped();
    // The finished log is connected; it holds all four, the faulty one too.
    ASSERT_EQ(W->LogReaders().size(), 1u);
    EXPECT_EQ(W->LogReaders()[0]->RecordCount(), 4);
    const auto Logged = ReadLog(W->LogReaders()[0]->FileName());
    ASSERT_EQ(Logged.size(), 4u);
    for (size_t I = 0; I < 4; ++I) {
        EXPECT_EQ(BytesOf(*Logged[I]), Sent[I]) << I;
        EXPECT_EQ(Logged[I]->Time(), F[I]->Time()) << I;
    }
    EXPECT_TRUE(Logged[2]->HasError());
    EXPECT_TRUE(Boxes.Texts().isEmpty());
}

TEST_F(ScanRun, FilteredTelegramsAreLoggedButNotShown)
{
    W->FilterClick();
    QTest::mouseClick(Child<QCheckBox>("FilterClient"), Qt::LeftButton);
    Child<QLineEdit>("ClientNumber")->setText(QStringLiteral("12"));
    W->CloseButtonClick();
    ASSERT_NO_FATAL_FAILURE(Start());
    Rx.SendFrames({KavoBytes(1, 0, 12, 0x60), KavoBytes(1, 0, 13, 0x60), KavoBytes(1, 0x10, 12, 0x02),
                   KavoBytes(1, 0, 14, 0x60)});
    ASSERT_TRUE(WaitUntil([&] { return W->LogWriter() && W->LogWriter()->RecordsWritten() == 4; }));
    const auto F = Frames();
    ASSERT_EQ(F.size(), 2u);
    EXPECT_EQ(F[0]->GetClient(), 12);
    EXPECT_EQ(F[1]->GetClient(), 12);
    PressKey(W.get(), Qt::Key_F5);
    ASSERT_EQ(W->LogReaders().size(), 1u);
    const auto Logged = ReadLog(W->LogReaders()[0]->FileName());
    ASSERT_EQ(Logged.size(), 4u);
    EXPECT_EQ(Logged[1]->GetClient(), 13);
    EXPECT_EQ(Logged[3]->GetClient(), 14);
}

TEST_F(ScanRun, StopDeletesAnEmptyLogAndConnectsOneWithARecord)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(Cwd.Logs().size(), 1);
    PressKey(W.get(), Qt::Key_F5);
    EXPECT_EQ(W->Mode(), kModeIdle);
    EXPECT_TRUE(Cwd.Logs().isEmpty());
    EXPECT_TRUE(W->LogReaders().empty());

    // One telegram, rejected by the view filter, is enough for a log.
    W->FilterClick();
    QTest::mouseClick(Child<QCheckBox>("FilterMaster"), Qt::LeftButton);
    Child<QLineEdit>("MasterNumber")->setText(QStringLiteral("abc"));
    W->CloseButtonClick();
    ASSERT_NO_FATAL_FAILURE(Start());
    Rx.SendFrames({KavoBytes(1, 0, 1, 0x60)});
    ASSERT_TRUE(WaitUntil([&] { return W->LogWriter() && W->LogWriter()->RecordsWritten() == 1; }));
    EXPECT_TRUE(Frames().empty());
    PressKey(W.get(), Qt::Key_F5);
    ASSERT_EQ(Cwd.Logs().size(), 1);
    ASSERT_EQ(W->LogReaders().size(), 1u);
    EXPECT_EQ(W->LogReaders()[0]->RecordCount(), 1);
}

TEST_F(ScanRun, WatchdogAddsOneLinePerSilence)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Nothing for 300 ms after the start: one line, and no more while the
    // silence lasts.
    ASSERT_TRUE(WaitUntil([&] { return StatusLines(kWatchdog) == 1; }, 2000));
    QTest::qWait(700);
    EXPECT_EQ(StatusLines(kWatchdog), 1);
    // The status timer has run meanwhile.
    EXPECT_TRUE(Child<QLabel>("DiskFree")->text().endsWith(QStringLiteral(" M")));
    EXPECT_EQ(Child<QLabel>("WorkTime")->text().size(), SysLongTimeText(QTime(0, 0, 1)).size());
    EXPECT_EQ(Child<QLabel>("Progress")->text(), QStringLiteral("1/") + QString::number(W->ScanList().Count()));
    EXPECT_EQ(W->ScanCellText(6, 1), U(kWatchdog));
    EXPECT_EQ(W->ScanCellText(2, 1), QString());
    EXPECT_EQ(Child<TGridView>("ScanGrid")->RowCount(), W->ScanList().Count() + 1);
    // Data, then silence again: one more.
    Rx.SendFrames({KavoBytes(1, 0, 1, 0x60)});
    ASSERT_TRUE(WaitFrames(1));
    ASSERT_TRUE(WaitUntil([&] { return StatusLines(kWatchdog) == 2; }, 2000));
    // Status lines are not logged.
    EXPECT_EQ(W->LogWriter()->RecordsWritten(), 1);
}

TEST_F(ScanRun, RepeatedSequenceBitsAddLinesBeforeTheirTelegrams)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The encoder toggles bit 7; two bytes that repeat it make two lines,
    // ahead of the telegram decoded from the same bytes.
    std::vector<uint8_t> Bytes = Rx.Encoder().Frames({KavoBytes(4, 0, 40, 0x60)});
    Bytes.insert(Bytes.begin() + 1, Bytes[0]);
    Bytes.insert(Bytes.begin() + 1, Bytes[0]);
    Rx.SendRaw(Bytes);
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(StatusLines(kSequence), 2);
    int FirstFrame = -1;
    int LastSequence = -1;
    for (int I = 0; I < W->ScanList().Count(); ++I) {
        const QString C = W->ScanList().Get(I)->GetContents();
        if (C == U(kSequence))
            LastSequence = I;
        else if (!IsStatusLine(*W->ScanList().Get(I)) && FirstFrame < 0)
            FirstFrame = I;
    }
    EXPECT_LT(LastSequence, FirstFrame);
    EXPECT_EQ(Frames()[0]->GetClient(), 40);
}

TEST_F(ScanRun, PortThatDoesNotOpenLeavesTheWindowIdle)
{
    TNoPort NoPort(2);
    Child<QComboBox>("COMPort")->setCurrentIndex(1);
    PressKey(W.get(), Qt::Key_F5);
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_TRUE(Boxes.Texts()[0].contains(QStringLiteral("COM2"))) << Boxes.Texts()[0].toStdString();
    EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
    EXPECT_EQ(W->Mode(), kModeIdle);
    EXPECT_EQ(State(), U("Остановлен"));
    EXPECT_EQ(Child<QPushButton>("ScanMode")->text(), U("Начать сканирование (F5)"));
    EXPECT_TRUE(Child<QComboBox>("COMPort")->isEnabled());
    EXPECT_TRUE(Cwd.Logs().isEmpty());
    EXPECT_EQ(W->LogWriter(), nullptr);
}

TEST_F(ScanRun, LogThatCannotBeCreatedAtStartStopsNothingStarted)
{
    (void)TakeLogNames(3);
    const int Before = Cwd.Logs().size();
    PressKey(W.get(), Qt::Key_F5);
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts()[0], U("Ошибка создания файла журнала"));
    EXPECT_EQ(Boxes.Captions()[0], U("Информация"));
    EXPECT_EQ(W->Mode(), kModeIdle);
    EXPECT_FALSE(W->Port().IsOpen());
    EXPECT_EQ(State(), U("Остановлен"));
    EXPECT_EQ(W->LogWriter(), nullptr);
    EXPECT_EQ(Cwd.Logs().size(), Before);
}

// The list holds 5000; the next telegram that passes the filter is logged in
// the old log, refused and freed, and the rotation starts afresh.
class Rotation : public ScanRun, public ::testing::WithParamInterface<bool> {};

TEST_P(Rotation, At5000TheListAndTheLogStartAfresh)
{
    const bool DamageOldLog = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitUntil([&] { return StatusLines(kWatchdog) == 1; }, 2000));
    LeaveStartSecond();
    const QString OldLog = W->LogWriter()->FileName();
    // Filling the list through the decoder's handler, with no event in
    // between: the watchdog line is the first item.
    const int Need = TNXRScan::kScanListCapacity - W->ScanList().Count();
    for (int I = 0; I < Need; ++I)
        W->TelegramReceived(KavoTelegram(1 + I % 4, 0, 1 + I % 7, 0x60));
    EXPECT_EQ(W->ScanList().Count(), 5000);
    EXPECT_EQ(Child<TGridView>("ScanGrid")->RowCount(), 5001);
    EXPECT_EQ(Child<TGridView>("PPKRatingGrid")->RowCount(), 8);
    EXPECT_TRUE(W->LogReaders().empty());
    if (DamageOldLog) {
        QFile F(OldLog);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        F.write("SLoG", 4);
    }
    W->TelegramReceived(KavoTelegram(9, 0, 99, 0x60));
    EXPECT_EQ(W->Mode(), kModeScan);
    EXPECT_EQ(W->ScanList().Count(), 0);
    EXPECT_EQ(Child<TGridView>("ScanGrid")->RowCount(), 2);
    EXPECT_EQ(Child<TGridView>("PPKRatingGrid")->RowCount(), 2);
    EXPECT_EQ(Child<TGridView>("PCORatingGrid")->RowCount(), 2);
    ASSERT_NE(W->LogWriter(), nullptr);
    EXPECT_TRUE(W->LogWriter()->Opened());
    EXPECT_NE(W->LogWriter()->FileName(), OldLog);
    EXPECT_EQ(W->LogWriter()->RecordsWritten(), 0);
    EXPECT_EQ(Cwd.Logs().size(), 2);
    if (DamageOldLog) {
        // A damaged log is not connected (it stays on disk), and the user is
        // told which one, while the scan goes on.
        EXPECT_TRUE(W->LogReaders().empty());
        EXPECT_TRUE(QFile::exists(OldLog));
        ASSERT_TRUE(WaitUntil([&] { return !Boxes.Texts().isEmpty(); }, 3000));
        EXPECT_EQ(Boxes.Texts(), QStringList{U("Ошибка открытия журнала \n\r") + OldLog});
        EXPECT_EQ(Boxes.Captions(), QStringList{U("Ошибка")});
        EXPECT_EQ(W->Mode(), kModeScan);
        EXPECT_TRUE(W->Port().IsOpen());
    } else {
        ASSERT_EQ(W->LogReaders().size(), 1u);
        EXPECT_EQ(W->LogReaders()[0]->FileName(), OldLog);
        EXPECT_EQ(W->LogReaders()[0]->RecordCount(), Need + 1);
        const auto Logged = ReadLog(OldLog);
        ASSERT_FALSE(Logged.empty());
        EXPECT_EQ(Logged.back()->GetClient(), 99);
        QTest::qWait(100);
        EXPECT_TRUE(Boxes.Texts().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(ScanRun, Rotation, ::testing::Values(false, true));

TEST_F(ScanRun, StreamOf5001TelegramsRotates)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    LeaveStartSecond();
    std::vector<TFrame> Sent;
    for (int I = 0; I < 5001; ++I)
        Sent.push_back(KavoBytes(1 + I % 5, 0, 1 + I % 11, 0x60));
    Rx.SendFrames(Sent);
    ASSERT_TRUE(Rx.WaitSent(60000));
    ASSERT_TRUE(WaitUntil([&] { return !W->LogReaders().empty(); }, 60000));
    // Whatever came after the rotation is in the new list and the new log.
    ASSERT_TRUE(WaitUntil(
        [&] { return W->LogReaders()[0]->RecordCount() + W->LogWriter()->RecordsWritten() == 5001; }, 20000));
    const int Old = W->LogReaders()[0]->RecordCount();
    EXPECT_GE(Old, 4990);
    EXPECT_EQ(int(Frames().size()), 5001 - Old);
    EXPECT_EQ(Cwd.Logs().size(), 2);
    PressKey(W.get(), Qt::Key_F5);
    if (5001 - Old > 0) {
        ASSERT_EQ(W->LogReaders().size(), 2u);
        EXPECT_EQ(W->LogReaders()[1]->RecordCount(), 5001 - Old);
    }
}

TEST_F(ScanRun, NewLogFailingAtARotationStopsTheScan)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    LeaveStartSecond();
    const QString OldLog = W->LogWriter()->FileName();
    const int Need = TNXRScan::kScanListCapacity - W->ScanList().Count();
    for (int I = 0; I < Need; ++I)
        W->TelegramReceived(KavoTelegram(1, 0, 1 + I % 3, 0x60));
    const QStringList Taken = TakeLogNames(3);
    W->TelegramReceived(KavoTelegram(1, 0, 5, 0x60));
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts()[0], U("Ошибка создания файла журнала"));
    EXPECT_EQ(Boxes.Captions()[0], U("Информация"));
    // Stopped, and shown so.
    ExpectShownStopped();
    ASSERT_EQ(W->LogReaders().size(), 1u);
    EXPECT_EQ(W->LogReaders()[0]->FileName(), OldLog);
    EXPECT_EQ(W->LogReaders()[0]->RecordCount(), Need + 1);
    // Data that still arrives goes nowhere.
    Rx.SendFrames({KavoBytes(1, 0, 1, 0x60)});
    QTest::qWait(200);
    EXPECT_EQ(W->ScanList().Count(), 0);
    // A new start works as usual.
    Boxes.Clear();
    for (const QString &Name : Taken)
        QFile::remove(Name);
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(W->LogWriter()->Opened());
}

// A failure while a telegram is handled (here: the log cannot be written)
// stops the scan and says why.
TEST_F(ScanRun, FailureWhileHandlingATelegramStopsTheScanAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Rx.SendFrames({KavoBytes(1, 0, 1, 0x60), KavoBytes(1, 0, 2, 0x60)});
    ASSERT_TRUE(WaitFrames(2));
    const QString Log = W->LogWriter()->FileName();
    const qint64 Size = QFileInfo(Log).size();
    // Room for exactly one more record of 27 bytes; the program runs as its
    // start-up set it up.
    PrepareProcess();
    rlimit Old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
    rlimit Small = Old;
    Small.rlim_cur = rlim_t(Size + 27 + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
    Rx.SendFrames({KavoBytes(1, 0, 3, 0x60), KavoBytes(1, 0, 4, 0x60), KavoBytes(1, 0, 5, 0x60)});
    const bool Stopped = WaitUntil([&] { return W->Mode() == kModeIdle && !Boxes.Texts().isEmpty(); });
    setrlimit(RLIMIT_FSIZE, &Old);
    ASSERT_TRUE(Stopped);
    EXPECT_TRUE(Boxes.Texts()[0].startsWith(U("Ошибка записи в файл журнала"))) << Boxes.Texts()[0].toStdString();
    EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
    EXPECT_FALSE(W->Port().IsOpen());
    EXPECT_EQ(State(), U("Остановлен"));
    EXPECT_EQ(Child<QPushButton>("ScanMode")->text(), U("Начать сканирование (F5)"));
    // The telegram that could not be logged is not shown either; the log
    // keeps every whole record and is connected.
    EXPECT_EQ(Frames().size(), 3u);
    ASSERT_EQ(W->LogReaders().size(), 1u);
    EXPECT_EQ(W->LogReaders()[0]->RecordCount(), 3);
    EXPECT_EQ(W->LogReaders()[0]->FileName(), Log);
}

// A finished log that fails its check stays on disk, unconnected, and the
// user is told which file was left out.
TEST_F(ScanRun, DamagedLogIsLeftOutAtStopAndNamed)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Rx.SendFrames({KavoBytes(1, 0, 1, 0x60)});
    ASSERT_TRUE(WaitFrames(1));
    const QString Log = W->LogWriter()->FileName();
    {
        // A record cut short at its end.
        QFile F(Log);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.resize(F.size() - 3));
    }
    PressKey(W.get(), Qt::Key_F5);
    EXPECT_EQ(W->Mode(), kModeIdle);
    EXPECT_TRUE(W->LogReaders().empty());
    EXPECT_TRUE(QFile::exists(Log));
    ASSERT_TRUE(WaitUntil([&] { return !Boxes.Texts().isEmpty(); }, 3000));
    // The words of a log that cannot be connected by hand.
    EXPECT_EQ(Boxes.Texts(), QStringList{U("Ошибка открытия журнала \n\r") + Log});
    EXPECT_EQ(Boxes.Captions(), QStringList{U("Ошибка")});
    EXPECT_EQ(Boxes.Buttons(), QStringList{QStringLiteral("OK")});
    // Shown once.
    QTest::qWait(100);
    EXPECT_EQ(Boxes.Texts().size(), 1);
}

// The receiver's adapter pulled during a scan: the port is closed at once,
// the scan ends as a stop does, and the box tells why.
TEST_F(ScanRun, PulledAdapterStopsTheScanAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Rx.SendFrames({KavoBytes(1, 0, 1, 0x60)});
    ASSERT_TRUE(WaitFrames(1));
    const QString Log = W->LogWriter()->FileName();
    const QString Device = TRxPort::DevicePath(1);
    Rx.HangUp();
    const bool Stopped = WaitUntil([&] { return W->Mode() == kModeIdle && !Boxes.Texts().isEmpty(); }, 3000);
    EXPECT_TRUE(Stopped);
    // Nothing keeps the process busy afterwards.
    {
        TBusyMeter Meter;
        QTest::qWait(300);
        EXPECT_LT(Meter.Activations(), 20);
        EXPECT_LT(Meter.CpuUsedMs(), 100.0);
    }
    ASSERT_TRUE(Stopped);
    ASSERT_EQ(Boxes.Texts().size(), 1) << Boxes.Texts().join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(Boxes.Texts()[0], U("Ошибка порта COM1 (") + Device + U("): устройство отключено"));
    EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
    // Stopped as F5 stops: the port closed, the captions back, the log kept
    // and connected.
    ExpectShownStopped();
    ASSERT_EQ(W->LogReaders().size(), 1u);
    EXPECT_EQ(W->LogReaders()[0]->FileName(), Log);
    EXPECT_EQ(W->LogReaders()[0]->RecordCount(), 1);
    // The watchdog stopped with the port.
    const int Lines = W->ScanList().Count();
    QTest::qWait(400);
    EXPECT_EQ(W->ScanList().Count(), Lines);
}

TEST_F(ScanRun, CloseIsRefusedWhileScanningAlsoAfterAQuery)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_FALSE(W->close());
    ASSERT_EQ(Boxes.Texts().size(), 1);
    EXPECT_EQ(Boxes.Texts()[0], U("Ошибка: Для выхода из программы необходимо остановить сканирование"));
    EXPECT_EQ(Boxes.Captions()[0], U("Ошибка"));
    EXPECT_EQ(Boxes.Buttons()[0], QStringLiteral("OK"));
    EXPECT_TRUE(W->isVisible());
    // Esc while scanning does nothing.
    PressKey(W.get(), Qt::Key_Escape);
    EXPECT_EQ(Boxes.Texts().size(), 1);
    // After a query the scan goes on, and the close is still refused.
    W->SetMode(kModeQuery);
    EXPECT_FALSE(W->close());
    ASSERT_EQ(Boxes.Texts().size(), 2);
    EXPECT_EQ(Boxes.Texts()[1], Boxes.Texts()[0]);
    Rx.SendFrames({KavoBytes(1, 0, 1, 0x60)});
    ASSERT_TRUE(WaitFrames(1));
    // F5 in that mode reads the state and stops.
    PressKey(W.get(), Qt::Key_F5);
    EXPECT_EQ(W->Mode(), kModeIdle);
    EXPECT_FALSE(W->Port().IsOpen());
    EXPECT_EQ(W->LogReaders().size(), 1u);
}

} // namespace
