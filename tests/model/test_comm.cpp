// The serial link and the EEPROM transfer against a simulated panel on a
// pseudo-terminal. The time-out of every step is checked in
// test_comm_timeouts.cpp.
#include "model/lorin6.h"
#include "model/lorin612.h"
#include "tests/model/comm_fixture.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
using TMemory = TSimPanel::TMemory;
using TFault = TSimPanel::TFault;
using TStage = TSimPanel::TStage;
using TFaultKind = TSimPanel::TFaultKind;
using std::chrono::milliseconds;

// The texts expected for a step that got no answer or a wrong acknowledgement, and for a verify
// byte that differs; both are pasted into the failure messages built below.
const QString kNoAnswer = QString::fromUtf8("Нет ответа или неправильный ответ от ППК");
const QString kMismatch = QString::fromUtf8("Данные не совпадают");

// Both EEPROM families go through the same tests; they differ in the closing bytes and in the read
// failure message.
const TEEFamily kFamilies[] = {TEEFamily::Lorin6, TEEFamily::ExpansionUnit};

const char *FamilyName(TEEFamily F)
{
    return F == TEEFamily::Lorin6 ? "Lorin6" : "ExpansionUnit";
}

// The bytes a write of the first Count addresses sends: for each address 5A 13, then the address,
// then the image byte, so 256 addresses make 1024 bytes.
std::vector<uint8_t> WriteStream(const TMemory &Image, int Count = 256)
{
    std::vector<uint8_t> S;
    for (int A = 0; A < Count; ++A)
        S.insert(S.end(), {0x5A, 0x13, uint8_t(A), Image[size_t(A)]});
    return S;
}

// What a read or verify pass sends per address: 5A 05 and the address, three bytes each.
std::vector<uint8_t> ReadStream(int Count = 256)
{
    std::vector<uint8_t> S;
    for (int A = 0; A < Count; ++A)
        S.insert(S.end(), {0x5A, 0x05, uint8_t(A)});
    return S;
}

// Joins byte streams so that a whole expected session can be written as one sum.
std::vector<uint8_t> operator+(std::vector<uint8_t> A, const std::vector<uint8_t> &B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// Only a Lorin6 session ends with 5A 14; an expansion-unit session sends nothing after its last
// address.
std::vector<uint8_t> Closing(TEEFamily F)
{
    return F == TEEFamily::Lorin6 ? std::vector<uint8_t>{0x5A, 0x14} : std::vector<uint8_t>{};
}

void ExpectRecord(const TProgressRecord &R, TEEProgressKind Kind, int32_t Percent, const QString &Msg)
{
    EXPECT_EQ(R.Kind, Kind);
    EXPECT_EQ(R.Percent, Percent);
    EXPECT_EQ(R.Msg, Msg);
}

// Every transfer closes a Lorin6 session, and only a Lorin6 one.
void ExpectSessionClosed(const TSimPanel &Panel, TEEFamily F)
{
    if (F == TEEFamily::Lorin6) {
        EXPECT_TRUE(Panel.SawClosing());
        EXPECT_EQ(Panel.EndCount(), 1);
    } else {
        EXPECT_FALSE(Panel.SawClosing());
        EXPECT_EQ(Panel.EndCount(), 0);
    }
}

// No test may reach the machine's real serial ports: every COMn that no
// simulated panel stands for points nowhere.
class CommTest : public ::testing::Test {
protected:
    // Fixture members are built before each test body and destroyed after it, so they outlive
    // every panel a test makes.
    TNoPort FNo1{1}, FNo2{2}, FNo3{3}, FNo4{4};
};
} // namespace

// ---------------------------------------------------------------------------
// TComIntf

TEST_F(CommTest, LinkSendsReadsAndKeepsExtraBytes)
{
    // The simulated end of port 2; the link opens it by the same number.
    TPtyPair Pty(2);
    ASSERT_TRUE(Pty.IsOpen());
    TComIntf Link;
    uint8_t B = 0x77;
    // Before Open, sends and reads fail, and the read leaves B as it was.
    EXPECT_FALSE(Link.SendByte(1));
    EXPECT_FALSE(Link.ReadByte(B, 10));
    EXPECT_EQ(B, 0x77);

    ASSERT_TRUE(Link.Open(2));
    EXPECT_TRUE(Link.IsOpen());
    EXPECT_TRUE(Link.Open(2)); // open already
    EXPECT_TRUE(Link.Open(1)); // open already: the argument does not matter

    EXPECT_TRUE(Link.SendByte(0x5A));
    EXPECT_TRUE(Link.SendByte(0x00));
    // The pseudo-terminal gets the two bytes in order, waiting up to 1000 ms.
    EXPECT_EQ(Pty.Receive(1000), (std::vector<uint8_t>{0x5A, 0x00}));

    // Three bytes arrive together; each read takes one, none is lost.
    ASSERT_TRUE(Pty.Send({0x06, 0x15, 0xFF}));
    for (uint8_t Want : {0x06, 0x15, 0xFF}) {
        ASSERT_TRUE(Link.ReadByte(B, 1000));
        EXPECT_EQ(B, Want);
    }
    // Nothing more: the read waits its time-out and leaves B alone.
    B = 0x33;
    // The timer brackets the wait: at least the 150 ms asked for (with 5 ms slack), and well under
    // a second.
    QElapsedTimer T;
    T.start();
    EXPECT_FALSE(Link.ReadByte(B, 150));
    EXPECT_GE(T.elapsed(), 145);
    EXPECT_LT(T.elapsed(), 1000);
    EXPECT_EQ(B, 0x33);

    // A byte that is there already comes even with no time to wait.
    ASSERT_TRUE(Pty.Send({0x42}));
    // The pause lets the byte reach the link before the read with a zero time-out.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_TRUE(Link.ReadByte(B, 0));
    EXPECT_EQ(B, 0x42);

    // After Close everything fails again, just as before Open.
    Link.Close();
    EXPECT_FALSE(Link.IsOpen());
    EXPECT_FALSE(Link.SendByte(1));
    EXPECT_FALSE(Link.ReadByte(B, 10));
    Link.Close(); // closing twice is harmless
}

TEST_F(CommTest, LinkPortChoiceAndExclusiveUse)
{
    // Port numbers 1..3 pick COM1..COM3, and every other byte value, 0 and 4..255 included, falls
    // to COM4; for example 0 gives 4 and 200 gives 4.
    for (int P = 0; P < 256; ++P)
        EXPECT_EQ(TComIntf::ComNumberOf(uint8_t(P)), (P >= 1 && P <= 3) ? P : 4) << P;
    EXPECT_EQ(TComIntf::PortDevicePath(1), QStringLiteral("/nonexistent/lorin-test-port-1"));
    {
        // With LORIN_COM9 unset or empty, COM9 falls back to /dev/ttyS8, one below the COM number;
        // the old value is restored afterwards so later tests see the same environment.
        const QByteArray Old = qgetenv("LORIN_COM9");
        qunsetenv("LORIN_COM9");
        EXPECT_EQ(TComIntf::PortDevicePath(9), QStringLiteral("/dev/ttyS8"));
        qputenv("LORIN_COM9", "");
        EXPECT_EQ(TComIntf::PortDevicePath(9), QStringLiteral("/dev/ttyS8"));
        if (!Old.isNull())
            qputenv("LORIN_COM9", Old);
        else
            qunsetenv("LORIN_COM9");
    }

    // Opening COM1, whose path does not exist here, fails and leaves the link closed.
    TComIntf Missing;
    EXPECT_FALSE(Missing.Open(1));
    EXPECT_FALSE(Missing.IsOpen());

    TPtyPair Pty(3);
    ASSERT_TRUE(Pty.IsOpen());
    TComIntf A, B;
    ASSERT_TRUE(A.Open(3));
    // A second link cannot open a port that another link holds until that link closes it.
    EXPECT_FALSE(B.Open(3)); // in use
    A.Close();
    EXPECT_TRUE(B.Open(3)); // free again
}

// ---------------------------------------------------------------------------
// Whole transfers

TEST_F(CommTest, WriteWithVerifyThenReadBack)
{
    // Each family writes with verify on COM1 and then reads the image back.
    for (TEEFamily F : kFamilies) {
        SCOPED_TRACE(FamilyName(F));
        TSimPanel Panel(1);
        ASSERT_TRUE(Panel.IsOpen());
        TFixedImageDevice Dev(F);
        TProgressLog Log;
        Dev.EEWrite(1, Log.Handler());

        EXPECT_EQ(Panel.Memory(), Dev.Image);
        // Exactly 256 writes, then 256 verify reads, then the family's closing bytes, and nothing
        // else on the line.
        EXPECT_EQ(Panel.Received(), WriteStream(Dev.Image) + ReadStream() + Closing(F));
        ExpectSessionClosed(Panel, F);

        // 514 records: one Start, 256 write reports, 256 verify reports and one Done.
        ASSERT_EQ(Log.Records.size(), 514u);
        ExpectRecord(Log.Records[0], TEEProgressKind::Start, 0, QString::fromUtf8("Инициализация"));
        for (int A = 0; A < 256; ++A) {
            SCOPED_TRACE(A);
            // A write report is (A*100+256)/512, so A=0 gives 0 and A=255 gives 50; verify adds
            // 256 to A, so its address 0 gives 50 and its address 255 gives 100.
            ExpectRecord(Log.Records[size_t(1 + A)], TEEProgressKind::Progress, (A * 100 + 256) / 512,
                         QString::fromUtf8("Запись EEPROM ..."));
            ExpectRecord(Log.Records[size_t(257 + A)], TEEProgressKind::Progress, ((A + 256) * 100 + 256) / 512,
                         QString::fromUtf8("Проверка записи EEPROM ..."));
        }
        EXPECT_EQ(Log.Records[256].Percent, 50); // the write phase ends at 50 %
        EXPECT_EQ(Log.Records[512].Percent, 100);
        ExpectRecord(Log.Last(), TEEProgressKind::Done, 100, QString::fromUtf8("Запись EEPROM завершена"));
        for (const TProgressRecord &R : Log.Records)
            EXPECT_FALSE(R.AbortOnEntry);

        // Read it back into another device.
        Panel.Reset();
        TFixedImageDevice Back(F);
        // The reading device starts zeroed, so the decoded image can only have come from the
        // panel.
        Back.Image.fill(0);
        TProgressLog ReadLog;
        Back.EERead(1, ReadLog.Handler());
        // The read hands the image to the device exactly once.
        EXPECT_EQ(Back.SetDataCalls, 1);
        EXPECT_EQ(Back.Decoded, Dev.Image);
        EXPECT_EQ(Panel.Received(), ReadStream() + Closing(F));
        ExpectSessionClosed(Panel, F);
        // 258 records; read report A is (A*100+128)/256, so A=0 gives 0, A=127 gives 50 and A=255
        // gives 100.
        ASSERT_EQ(ReadLog.Records.size(), 258u);
        ExpectRecord(ReadLog.Records[0], TEEProgressKind::Start, 0, QString::fromUtf8("Инициализация"));
        for (int A = 0; A < 256; ++A)
            ExpectRecord(ReadLog.Records[size_t(1 + A)], TEEProgressKind::Progress, (A * 100 + 128) / 256,
                         QString::fromUtf8("Чтение EEPROM ..."));
        EXPECT_EQ(ReadLog.Records[256].Percent, 100);
        ExpectRecord(ReadLog.Last(), TEEProgressKind::Done, 100, QString::fromUtf8("Чтение EEPROM завершено"));
    }
}

TEST_F(CommTest, WithoutHandlerTransfersRunToTheirEnd)
{
    TSimPanel Panel(2);
    ASSERT_TRUE(Panel.IsOpen());
    TFixedImageDevice Dev(TEEFamily::Lorin6);
    // With an empty handler the write still runs all 256 addresses, and verify reads them all.
    Dev.EEWrite(2, TEEProgressEvent());
    EXPECT_EQ(Panel.Memory(), Dev.Image);
    EXPECT_EQ(Panel.ReadCount(), 256);

    // An expansion-unit device reads back what a Lorin6 write left in the panel.
    TFixedImageDevice Back(TEEFamily::ExpansionUnit);
    Back.EERead(2, TEEProgressEvent());
    EXPECT_EQ(Back.Decoded, Dev.Image);
}

// A wrong answer fails its step at once; steps 1-7 and the read's 1-3 by an
// acknowledgement other than 06h, step 9 by a data byte that differs.
TEST_F(CommTest, WrongAnswersFailTheirStepAtOnce)
{
    struct TCase {
        bool Write;
        int Step;
        TStage Stage;
        int Command; // the write phase is 0..255, verify 256..511
        TFaultKind Kind;
        uint8_t Byte;
    };
    // Write steps 1-4 fail at a write address, steps 5-7 and 9 at a verify address, and the read
    // cases at a read address; Byte is the wrong acknowledgement the panel sends.
    const TCase Cases[] = {
        {true, 1, TStage::Start, 0, TFaultKind::WrongAck, 0x15},
        {true, 2, TStage::Command, 17, TFaultKind::WrongAck, 0x15},
        {true, 3, TStage::Address, 255, TFaultKind::WrongAck, 0x00},
        {true, 4, TStage::Data, 100, TFaultKind::WrongAck, 0x15},
        {true, 5, TStage::Start, 256, TFaultKind::WrongAck, 0x15},
        {true, 6, TStage::Command, 300, TFaultKind::WrongAck, 0x07},
        {true, 7, TStage::Address, 511, TFaultKind::WrongAck, 0x15},
        {true, 9, TStage::ReadData, 400, TFaultKind::WrongData, 0},
        {false, 1, TStage::Start, 0, TFaultKind::WrongAck, 0x15},
        {false, 2, TStage::Command, 42, TFaultKind::WrongAck, 0x07},
        {false, 3, TStage::Address, 255, TFaultKind::WrongAck, 0xFF},
    };
    for (TEEFamily F : kFamilies) {
        for (const TCase &C : Cases) {
            SCOPED_TRACE(testing::Message() << FamilyName(F) << (C.Write ? " write" : " read") << " step " << C.Step);
            TSimPanel Panel(1);
            ASSERT_TRUE(Panel.IsOpen());
            // The fault is set before the transfer starts.
            Panel.SetFault({C.Kind, C.Stage, C.Command, C.Byte});
            TFixedImageDevice Dev(F);
            TProgressLog Log;
            if (C.Write)
                Dev.EEWrite(1, Log.Handler());
            else
                Dev.EERead(1, Log.Handler());

            ASSERT_TRUE(Panel.FaultHit());
            // Time from the wrong answer to the failure record; staying under 400 ms shows that
            // the step did not wait out its time-out.
            const auto Waited =
                std::chrono::duration_cast<milliseconds>(Log.Last().Time - Panel.FaultTime()).count();
            EXPECT_LT(Waited, 400); // shorter than any time-out (600 ms at least)

            // Write failures name the step and either the mismatch or the no-answer text; a Lorin6
            // read also adds the wrong byte in decimal (0xFF gives 255), and an expansion-unit
            // read does not.
            QString Want;
            if (C.Write)
                Want = QString::fromUtf8("Ошибка записи в EEPROM #%1 (%2)")
                           .arg(QString::number(C.Step), C.Step == 9 ? kMismatch : kNoAnswer);
            else if (F == TEEFamily::Lorin6)
                Want = QString::fromUtf8("Ошибка чтения EEPROM #%1 (%2) (%3)")
                           .arg(QString::number(C.Step), kNoAnswer, QString::number(C.Byte));
            else
                Want = QString::fromUtf8("Ошибка чтения EEPROM #%1 (%2)").arg(QString::number(C.Step), kNoAnswer);
            ExpectRecord(Log.Last(), TEEProgressKind::Failed, 0, Want);
            // One progress report per address done before the failing one.
            EXPECT_EQ(Log.CountKind(TEEProgressKind::Progress), C.Command);
            EXPECT_EQ(Log.CountKind(TEEProgressKind::Failed), 1);
            EXPECT_EQ(Log.CountKind(TEEProgressKind::Done), 0);
            ExpectSessionClosed(Panel, F);
            if (C.Write) {
                // Bytes written before the failure stay in the panel.
                EXPECT_EQ(Panel.WriteCount(), std::min(C.Command, 256));
                EXPECT_EQ(Panel.Memory()[0], C.Command > 0 ? Dev.Image[0] : 0xFF);
            } else {
                // A failed read never hands data to the device.
                EXPECT_EQ(Dev.SetDataCalls, 0);
            }
        }
    }
}

// COM3 has no panel here, so Open fails right after the Start record.
TEST_F(CommTest, PortThatCannotBeOpened)
{
    for (TEEFamily F : kFamilies) {
        SCOPED_TRACE(FamilyName(F));
        for (bool Write : {true, false}) {
            TFixedImageDevice Dev(F);
            TProgressLog Log;
            if (Write)
                Dev.EEWrite(3, Log.Handler());
            else
                Dev.EERead(3, Log.Handler());
            ASSERT_EQ(Log.Records.size(), 2u);
            ExpectRecord(Log.Records[0], TEEProgressKind::Start, 0, QString::fromUtf8("Инициализация"));
            ExpectRecord(Log.Records[1], TEEProgressKind::Failed, 0, QString::fromUtf8("Ошибка открытия порта"));
            // A write still encodes the image once before opening the port; a read decodes
            // nothing.
            EXPECT_EQ(Dev.GetDataCalls, Write ? 1 : 0);
            EXPECT_EQ(Dev.SetDataCalls, 0);
        }
    }
}

TEST_F(CommTest, PortOutsideItsRangeIsRefusedBeforeOpening)
{
    TSimPanel Panel(4); // where 256 or -1 would land if cut to a byte
    ASSERT_TRUE(Panel.IsOpen());
    // Each port is refused with ERangeError before any Failed record and before any byte goes out;
    // cut to a byte, 260 would be 4 and 1000000 would be 64, both COM4 as well.
    for (int32_t Port : {256, 260, -1, 1000000}) {
        SCOPED_TRACE(Port);
        TFixedImageDevice Dev(TEEFamily::Lorin6);
        TProgressLog Log;
        EXPECT_THROW(Dev.EEWrite(Port, Log.Handler()), ERangeError);
        EXPECT_THROW(Dev.EERead(Port, Log.Handler()), ERangeError);
        EXPECT_EQ(Log.CountKind(TEEProgressKind::Failed), 0);
    }
    // The pause gives any stray byte time to arrive before the check that nothing was sent.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_TRUE(Panel.Received().empty());
}

TEST_F(CommTest, PortNumbersChooseTheirComPort)
{
    // One panel on each of COM1..COM4, each with its own pattern seeded N*50, so the image read
    // back shows which port was used.
    std::vector<std::unique_ptr<TSimPanel>> Panels;
    for (int N = 1; N <= 4; ++N) {
        Panels.push_back(std::make_unique<TSimPanel>(N));
        ASSERT_TRUE(Panels.back()->IsOpen());
        Panels.back()->SetMemory(PatternImage(uint8_t(N * 50)));
    }
    for (int32_t Port : {0, 1, 2, 3, 4, 7, 255}) {
        SCOPED_TRACE(Port);
        // For example, ports 0, 4, 7 and 255 all read COM4's pattern.
        const int Com = (Port >= 1 && Port <= 3) ? Port : 4;
        TFixedImageDevice Dev(TEEFamily::ExpansionUnit);
        TProgressLog Log;
        Dev.EERead(Port, Log.Handler());
        ExpectRecord(Log.Last(), TEEProgressKind::Done, 100, QString::fromUtf8("Чтение EEPROM завершено"));
        EXPECT_EQ(Dev.Decoded, PatternImage(uint8_t(Com * 50)));
    }
}

TEST_F(CommTest, CancelStopsAtTheReportThatAskedForIt)
{
    for (TEEFamily F : kFamilies) {
        SCOPED_TRACE(FamilyName(F));
        {
            // The first report of the write: address 0 is written, nothing else.
            TSimPanel Panel(1);
            TFixedImageDevice Dev(F);
            TProgressLog Log;
            // AbortAt is a record index: record 0 is Start, and record 1 is the progress report
            // sent after address 0 is written.
            Log.AbortAt = 1;
            Dev.EEWrite(1, Log.Handler());
            ASSERT_EQ(Log.Records.size(), 3u);
            ExpectRecord(Log.Records[1], TEEProgressKind::Progress, 0, QString::fromUtf8("Запись EEPROM ..."));
            ExpectRecord(Log.Last(), TEEProgressKind::Failed, 100,
                         QString::fromUtf8("Операция прервана по требованию пользователя"));
            // Only address 0's four bytes go out before the session is closed; the panel keeps
            // that one byte and 0xFF everywhere else.
            EXPECT_EQ(Panel.Received(), WriteStream(Dev.Image, 1) + Closing(F));
            TMemory Want;
            Want.fill(0xFF);
            Want[0] = Dev.Image[0];
            EXPECT_EQ(Panel.Memory(), Want);
            ExpectSessionClosed(Panel, F);
        }
        {
            // During verify, after address 10.
            TSimPanel Panel(1);
            TFixedImageDevice Dev(F);
            TProgressLog Log;
            // Record 1+256+10 is the verify report for address 10, so 11 verify reads were sent
            // and 267 progress reports made.
            Log.AbortAt = 1 + 256 + 10;
            Dev.EEWrite(1, Log.Handler());
            ExpectRecord(Log.Last(), TEEProgressKind::Failed, 100,
                         QString::fromUtf8("Операция прервана по требованию пользователя"));
            EXPECT_EQ(Panel.Received(), WriteStream(Dev.Image) + ReadStream(11) + Closing(F));
            EXPECT_EQ(Log.CountKind(TEEProgressKind::Progress), 256 + 11);
            ExpectSessionClosed(Panel, F);
        }
        {
            // A read after five addresses: the device is left alone.
            TSimPanel Panel(1);
            TFixedImageDevice Dev(F);
            TProgressLog Log;
            Log.AbortAt = 5;
            Dev.EERead(1, Log.Handler());
            // The read stops at record 5, the report for address 4, so five read commands went
            // out; its cancel message differs from the write's.
            ExpectRecord(Log.Last(), TEEProgressKind::Failed, 100, QString::fromUtf8("Операция прервана"));
            EXPECT_EQ(Panel.Received(), ReadStream(5) + Closing(F));
            EXPECT_EQ(Dev.SetDataCalls, 0);
            ExpectSessionClosed(Panel, F);
            for (const TProgressRecord &R : Log.Records)
                EXPECT_FALSE(R.AbortOnEntry);
        }
        {
            // Abort is looked at only after progress reports.
            TSimPanel Panel(1);
            TFixedImageDevice Dev(F);
            TProgressLog Log;
            // Record 0 is the Start record; an abort asked for there is not acted on, and the read
            // completes.
            Log.AbortAt = 0;
            Dev.EERead(1, Log.Handler());
            ExpectRecord(Log.Last(), TEEProgressKind::Done, 100, QString::fromUtf8("Чтение EEPROM завершено"));
            EXPECT_EQ(Dev.Decoded, Panel.Memory());
        }
    }
}

TEST_F(CommTest, DecodeFailureIsReportedNotRaised)
{
    // One panel serves both families and is reset between runs, as before every second transfer in
    // these tests.
    TSimPanel Panel(1);
    for (TEEFamily F : kFamilies) {
        Panel.Reset();
        TFixedImageDevice Dev(F);
        // The failed decode comes after all the data has arrived and ends in a Failed record at
        // 100 percent rather than an exception; the Lorin6 session still closes.
        Dev.FailDecode = true;
        TProgressLog Log;
        EXPECT_NO_THROW(Dev.EERead(1, Log.Handler()));
        EXPECT_EQ(Dev.SetDataCalls, 1);
        ExpectRecord(Log.Last(), TEEProgressKind::Failed, 100, QString::fromUtf8("Ошибка декодирования EEPROM"));
        EXPECT_EQ(Log.CountKind(TEEProgressKind::Done), 0);
        ExpectSessionClosed(Panel, F);
    }
}

TEST_F(CommTest, EncoderFailurePassesOutBeforeThePortOpens)
{
    TSimPanel Panel(1);
    TFixedImageDevice Dev(TEEFamily::Lorin6);
    // Encoding happens after Start but before the port opens, so its exception leaves EEWrite with
    // one record and no byte sent.
    Dev.FailEncode = true;
    TProgressLog Log;
    EXPECT_THROW(Dev.EEWrite(1, Log.Handler()), Exception);
    ASSERT_EQ(Log.Records.size(), 1u);
    EXPECT_EQ(Log.Records[0].Kind, TEEProgressKind::Start);
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_TRUE(Panel.Received().empty());
}

// An exception of the handler leaves the transfer after the port is closed;
// a Lorin6 panel is still told that the session ended.
TEST_F(CommTest, HandlerExceptionClosesTheSessionAndThePort)
{
    for (TEEFamily F : kFamilies) {
        SCOPED_TRACE(FamilyName(F));
        for (bool Write : {true, false}) {
            TSimPanel Panel(1);
            TFixedImageDevice Dev(F);
            TProgressLog Log;
            // The handler throws on record 3, the report after address 2, so three addresses go
            // out and the Lorin6 closing still follows.
            Log.ThrowAt = 3;
            if (Write)
                EXPECT_THROW(Dev.EEWrite(1, Log.Handler()), Exception);
            else
                EXPECT_THROW(Dev.EERead(1, Log.Handler()), Exception);
            EXPECT_EQ(Log.Records.size(), 4u);
            EXPECT_EQ(Panel.Received(), (Write ? WriteStream(Dev.Image, 3) : ReadStream(3)) + Closing(F));
            ExpectSessionClosed(Panel, F);
            EXPECT_EQ(Dev.SetDataCalls, 0);

            // The port is free again.
            Panel.Reset();
            // A fresh read on the same device and port completes, so the port was released.
            TProgressLog Again;
            Dev.EERead(1, Again.Handler());
            ExpectRecord(Again.Last(), TEEProgressKind::Done, 100, QString::fromUtf8("Чтение EEPROM завершено"));
        }
    }
}

// ---------------------------------------------------------------------------
// The families' own devices over the same link

TEST_F(CommTest, Lorin6DeviceWritesAndReadsItsImage)
{
    // The Lorin6 classes are registered before the device is created from its descriptor.
    RegisterLorin6Classes();
    TSimPanel Panel(2);
    ASSERT_TRUE(Panel.IsOpen());
    auto Dev = TDevice::Create(TLorin6Device::StaticClass());
    auto &L6 = dynamic_cast<TLorin6Device &>(*Dev);
    L6.SetNetNumber(42);
    // The image the device itself encodes with net number 42; the panel must hold exactly this
    // after the write.
    TMemory Image{};
    L6.EEGetData(Image.data());

    TProgressLog Log;
    L6.EEWrite(2, Log.Handler());
    ExpectRecord(Log.Last(), TEEProgressKind::Done, 100, QString::fromUtf8("Запись EEPROM завершена"));
    EXPECT_EQ(Panel.Memory(), Image);
    ExpectSessionClosed(Panel, TEEFamily::Lorin6);

    Panel.Reset();
    auto Back = TDevice::Create(TLorin6Device::StaticClass());
    TProgressLog ReadLog;
    Back->EERead(2, ReadLog.Handler());
    ExpectRecord(ReadLog.Last(), TEEProgressKind::Done, 100, QString::fromUtf8("Чтение EEPROM завершено"));
    // The net number comes back through the panel, so encoding and decoding agree.
    EXPECT_EQ(dynamic_cast<TLorin6Device &>(*Back).NetNumber(), 42);
    ExpectSessionClosed(Panel, TEEFamily::Lorin6);

    // An image whose CRC-8 does not hold is read in full and then refused.
    TMemory Damaged = Image;
    // Flipping one bit at address 100 is enough; the read does not throw and ends Failed at 100
    // percent.
    Damaged[100] ^= 0x01;
    Panel.SetMemory(Damaged);
    Panel.Reset();
    TProgressLog BadLog;
    EXPECT_NO_THROW(Back->EERead(2, BadLog.Handler()));
    ExpectRecord(BadLog.Last(), TEEProgressKind::Failed, 100, QString::fromUtf8("Ошибка декодирования EEPROM"));
}

TEST_F(CommTest, Lorin612DeviceUsesTheExpansionUnitTransfer)
{
    // The custom expansion-unit classes and the Lorin612 ones are both registered before the
    // create calls.
    RegisterCustomEUClasses();
    RegisterLorin612Classes();
    TSimPanel Panel(3);
    ASSERT_TRUE(Panel.IsOpen());
    auto Dev = TDevice::Create(TLorin612Device::StaticClass());
    TMemory Image{};
    // The image a freshly created device encodes; after the write and the read-back, the second
    // device encodes the same bytes.
    Dev->EEGetData(Image.data());

    TProgressLog Log;
    Dev->EEWrite(3, Log.Handler());
    ExpectRecord(Log.Last(), TEEProgressKind::Done, 100, QString::fromUtf8("Запись EEPROM завершена"));
    EXPECT_EQ(Panel.Memory(), Image);
    ExpectSessionClosed(Panel, TEEFamily::ExpansionUnit);

    Panel.Reset();
    auto Back = TDevice::Create(TLorin612Device::StaticClass());
    TProgressLog ReadLog;
    Back->EERead(3, ReadLog.Handler());
    ExpectRecord(ReadLog.Last(), TEEProgressKind::Done, 100, QString::fromUtf8("Чтение EEPROM завершено"));
    TMemory Again{};
    Back->EEGetData(Again.data());
    EXPECT_EQ(Again, Image);

    Panel.Reset();
    // A wrong acknowledgement 15h at the start of command 0 fails read step 1; as with every
    // expansion-unit read, the message has no byte and no Lorin6 closing is sent.
    Panel.SetFault({TFaultKind::WrongAck, TStage::Start, 0, 0x15});
    TProgressLog FailLog;
    Back->EERead(3, FailLog.Handler());
    ExpectRecord(FailLog.Last(), TEEProgressKind::Failed, 0,
                 QString::fromUtf8("Ошибка чтения EEPROM #1 (%1)").arg(kNoAnswer));
    ExpectSessionClosed(Panel, TEEFamily::ExpansionUnit);
}
