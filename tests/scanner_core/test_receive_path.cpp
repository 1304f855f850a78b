// Receive path: bit queue, radio decoder, receive handler, receiver port.
#include "rxstream_fixture.h"
#include "scanner/core/bitdec.h"
#include "scanner/core/bitqueue.h"
#include "scanner/core/rxport.h"
#include "tests/support/busymeter.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
const QString kSequenceFault = QString::fromUtf8("Нарушена последовательность данных от ППК ");
const QString kWatchdog = QString::fromUtf8("Ошибка связи со сканнером");
const QString kBadCrc = QString::fromUtf8("Ошибка контрольной суммы пакета");

// Everything the receive path reports, in order: "T" for a telegram, the
// text for a status line.
struct TRxLog {
    std::vector<std::unique_ptr<TTelegram>> Telegrams;
    QStringList Events;

    void Bind(TReceivePath &Rx)
    {
        Rx.OnTelegram = [this](std::unique_ptr<TTelegram> T) {
            Events << QStringLiteral("T");
            Telegrams.push_back(std::move(T));
        };
        Rx.OnStatusLine = [this](const QString &S) { Events << S; };
    }
    std::vector<TBytes> Frames() const
    {
        std::vector<TBytes> R;
        for (const auto &T : Telegrams)
            R.push_back(BytesOf(*T));
        return R;
    }
};

void Feed(TReceivePath &Rx, const QByteArray &B)
{
    Rx.Receive(B.constData(), B.size());
}

// Frames of every kind, with gaps of noise and idle zeros between them.
std::vector<TBytes> SampleFrames()
{
    TBytes Long;
    for (int I = 0; I < 255; ++I)
        Long.push_back(uint8_t(I * 7 + 3));
    return {
        KavoFrame(1, 0x00, 1, 0x60),
        VlnxFrame(5, 0x10, 300, {0x61, 0x50}),
        VlnxFrame(256, 0x08, 512, {}),
        VlnxFrame(2, 0x04, 7, Long),
        KavoFrame(17, 0x11, 512, 0x45),
        VlnxFrame(3, 0x00, 12, {0x01, 0x78, 0x40}),
    };
}

TRxStreamEncoder EncodeWithGaps(const std::vector<TBytes> &Frames)
{
    TRxStreamEncoder E;
    E.Zeros(5).Invalid(3);
    int K = 0;
    for (const TBytes &F : Frames) {
        E.Frame(F);
        // Gaps of every parity, noise and idle carrier.
        E.Invalid(1 + K % 5).Zeros(3 + 2 * K).Invalid(2);
        ++K;
    }
    return E;
}

} // namespace

// --- bit queue ---

TEST(BitQueue, KeepsOrderValueAndFlagBitsAcrossTheRing)
{
    TBitQueue Q(1); // 4 slots, 3 usable
    EXPECT_EQ(Q.Capacity(), 4);
    for (int Round = 0; Round < 5; ++Round) {
        Q.Put(MakeSample(1, 0));
        Q.Put(MakeSample(0, 1));
        Q.Put(MakeSample(0xFF, 0xFF)); // only bit 0 of each is kept
        EXPECT_EQ(Q.Count(), 3);
        EXPECT_EQ(Q.FreeSpace(), 0);
        Q.Put(MakeSample(0, 0)); // full: dropped
        EXPECT_EQ(Q.Count(), 3);
        const TScanSample A = Q.Get(), B = Q.Get(), C = Q.Get();
        EXPECT_EQ(A.Data, 1);
        EXPECT_EQ(A.Invalid, 0);
        EXPECT_EQ(B.Data, 0);
        EXPECT_EQ(B.Invalid, 1);
        EXPECT_EQ(C.Data, 1);
        EXPECT_EQ(C.Invalid, 1);
        EXPECT_EQ(Q.Count(), 0);
        // Shift the ring by one slot per round, so every slot position is used.
        Q.Put(MakeSample(0xFE, 0xFE));
        const TScanSample D = Q.Get();
        EXPECT_EQ(D.Data, 0);
        EXPECT_EQ(D.Invalid, 0);
    }
}

TEST(BitQueue, ScannerQueueHolds262143Samples)
{
    TBitQueue Q(TReceivePath::kQueueBytes);
    EXPECT_EQ(Q.Capacity(), 262144);
    for (int I = 0; I < 262143; ++I)
        Q.Put(MakeSample(uint8_t(I % 3 == 0), uint8_t(I % 5 == 0)));
    EXPECT_EQ(Q.Count(), 262143);
    EXPECT_EQ(Q.FreeSpace(), 0);
    Q.Put(MakeSample(1, 1));
    EXPECT_EQ(Q.Count(), 262143);
    for (int I = 0; I < 262143; ++I) {
        const TScanSample S = Q.Get();
        ASSERT_EQ(S.Data, uint8_t(I % 3 == 0)) << I;
        ASSERT_EQ(S.Invalid, uint8_t(I % 5 == 0)) << I;
    }
    EXPECT_EQ(Q.Count(), 0);
    EXPECT_EQ(Q.FreeSpace(), 262143);
}

TEST(BitQueue, NextCountAndRefusals)
{
    TBitQueue Q(2);
    EXPECT_EQ(Q.Next(0), 1);
    EXPECT_EQ(Q.Next(7), 0);
    EXPECT_EQ(ErrorOf([&] { Q.Get(); }), QStringLiteral("TBitQueue.Get: queue is empty"));
    // Count wraps: Head behind Tail.
    for (int I = 0; I < 6; ++I)
        Q.Put(MakeSample(0, 0));
    for (int I = 0; I < 6; ++I)
        Q.Get();
    for (int I = 0; I < 4; ++I)
        Q.Put(MakeSample(1, 0));
    EXPECT_LT(Q.Head(), Q.Tail());
    EXPECT_EQ(Q.Count(), 4);
    EXPECT_EQ(Q.FreeSpace(), 3);
    EXPECT_EQ(ErrorOf([] { TBitQueue B(0); }), QString::fromUtf8("Ошибка : Недостаточно памяти2"));
    EXPECT_EQ(ErrorOf([] { TBitQueue B(-1); }), QStringLiteral("Range check error"));
    EXPECT_EQ(ErrorOf([] { TBitQueue B(0x20000000); }), QStringLiteral("Range check error"));
}

// --- receive handler: splitting and sequence check ---

TEST(ReceivePath, EachByteGivesSampleAThenSampleB)
{
    struct TCase {
        uint8_t Byte;
        TScanSample A, B;
    };
    const TCase Cases[] = {
        {0x31, {1, 1}, {1, 0}}, {0x00, {0, 0}, {0, 0}}, {0x10, {1, 0}, {0, 0}}, {0x20, {0, 1}, {0, 0}},
        {0x01, {0, 0}, {1, 0}}, {0x02, {0, 0}, {0, 1}}, {0xFF, {1, 1}, {1, 1}}, {0xCC, {0, 0}, {0, 0}},
        {0x4C, {0, 0}, {0, 0}}, {0x93, {1, 0}, {1, 1}},
    };
    for (const TCase &C : Cases) {
        TReceivePath Rx;
        Rx.Start();
        Rx.Decoder().Stop(); // keep the samples in the queue
        const char B = char(C.Byte);
        Rx.Receive(&B, 1);
        ASSERT_EQ(Rx.Queue().Count(), 2);
        const TScanSample A = Rx.Queue().Get(), S = Rx.Queue().Get();
        EXPECT_EQ(A.Data, C.A.Data) << int(C.Byte);
        EXPECT_EQ(A.Invalid, C.A.Invalid) << int(C.Byte);
        EXPECT_EQ(S.Data, C.B.Data) << int(C.Byte);
        EXPECT_EQ(S.Invalid, C.B.Invalid) << int(C.Byte);
        EXPECT_EQ(Rx.LastRxByte(), C.Byte);
    }
}

TEST(ReceivePath, SequenceBitCheck)
{
    TReceivePath Rx;
    TRxLog Log;
    Log.Bind(Rx);
    Rx.Start();
    // Bit 7 never set: never synchronised, never a line.
    Feed(Rx, QByteArray(5, '\0'));
    EXPECT_TRUE(Log.Events.isEmpty());
    EXPECT_FALSE(Rx.RxSynced());
    // The first byte with bit 7 differs from the start value 0: synced; the
    // next two repeat bit 7: two lines.
    Feed(Rx, QByteArray("\x80\x80", 2));
    Feed(Rx, QByteArray("\x81", 1));
    EXPECT_TRUE(Rx.RxSynced());
    EXPECT_EQ(Log.Events, QStringList({kSequenceFault, kSequenceFault}));
    // Toggling again: no more lines.
    Feed(Rx, QByteArray("\x01\x80\x00", 3));
    EXPECT_EQ(Log.Events.size(), 2);
    // A scan start forgets the state: the first byte 0x00 equals the start
    // value and adds nothing.
    Rx.Start();
    Feed(Rx, QByteArray("\x00\x00", 2));
    EXPECT_EQ(Log.Events.size(), 2);
    EXPECT_FALSE(Rx.RxSynced());
}

TEST(ReceivePath, SequenceLineComesBeforeTelegramsOfTheSameChunk)
{
    const TBytes F1 = KavoFrame(4, 0x10, 20, 0x02);
    const TBytes F2 = KavoFrame(4, 0x00, 20, 0x60);
    TRxStreamEncoder E;
    E.Zeros(4).Frame(F1).Zeros(6).Frame(F2).Zeros(4);
    QByteArray S = E.Stream();
    // Byte 10 lies inside the first frame: repeating the previous byte's bit
    // 7 is a sequence fault, but its samples still count.
    S[10] = char(S[10] ^ 0x80);
    TReceivePath Rx;
    TRxLog Log;
    Log.Bind(Rx);
    Rx.Start();
    Feed(Rx, S);
    // Byte 10 repeats byte 9's bit 7, and byte 11 then repeats byte 10's.
    EXPECT_EQ(Log.Events, QStringList({kSequenceFault, kSequenceFault, "T", "T"}));
    ASSERT_EQ(Log.Telegrams.size(), 2u);
    EXPECT_EQ(BytesOf(*Log.Telegrams[0]), F1);
    EXPECT_EQ(BytesOf(*Log.Telegrams[1]), F2);
    EXPECT_FALSE(Log.Telegrams[0]->HasError());
}

// --- decoder ---

TEST(RadioDecoder, StartByteFromEightValidSamples)
{
    TBitQueue Q(64);
    TRadioDecoder D(Q);
    D.Reset();
    // 1,1,1,1,1,0,0,0 is the start byte 0xF8: found with the eighth sample.
    const uint8_t F8[] = {1, 1, 1, 1, 1, 0, 0, 0};
    for (int I = 0; I < 3; ++I)
        Q.Put(MakeSample(0, 0));
    for (int I = 0; I < 8; ++I) {
        EXPECT_FALSE(D.InFrame()) << I;
        Q.Put(MakeSample(F8[I], 0));
        D.Run();
    }
    EXPECT_TRUE(D.InFrame());
    EXPECT_EQ(D.Bits(), 0);

    // An invalid sample among the last eight prevents the match.
    D.Reset();
    const uint8_t Bits[] = {1, 1, 1, 1, 1, 0, 0, 0, 1};
    for (int I = 0; I < 9; ++I) {
        Q.Put(MakeSample(Bits[I], I == 3 ? 1 : 0));
        D.Run();
        EXPECT_FALSE(D.InFrame()) << I;
    }
    EXPECT_EQ(D.Bits(), 5);
    // 0xF9 after a run of garbage bits: the window slides one sample at a
    // time.
    D.Reset();
    const uint8_t F9[] = {1, 0, 1, 1, 1, 1, 1, 0, 0, 1};
    for (uint8_t B : F9)
        Q.Put(MakeSample(B, 0));
    D.Run();
    EXPECT_TRUE(D.InFrame());
}

TEST(RadioDecoder, StreamOfTelegramsDecodesExactly)
{
    const auto Frames = SampleFrames();
    const TRxStreamEncoder E = EncodeWithGaps(Frames);
    struct TFeed {
        const char *Name;
        bool Noise;
        int Chunk; // 0: one chunk
    };
    for (const TFeed &F : {TFeed{"whole", false, 0}, TFeed{"bytewise", false, 1}, TFeed{"chunks of 7", true, 7},
                           TFeed{"chunks of 100", true, 100}}) {
        SCOPED_TRACE(F.Name);
        TReceivePath Rx;
        TRxLog Log;
        Log.Bind(Rx);
        Rx.Start();
        const QByteArray S = E.Stream(true, F.Noise);
        if (F.Chunk == 0)
            Feed(Rx, S);
        else
            for (qsizetype I = 0; I < S.size(); I += F.Chunk)
                Feed(Rx, S.mid(I, F.Chunk));
        ASSERT_EQ(Log.Frames(), Frames);
        EXPECT_FALSE(Log.Events.contains(kSequenceFault));
        for (size_t I = 0; I < Frames.size(); ++I) {
            const TTelegram &T = *Log.Telegrams[I];
            EXPECT_FALSE(T.HasError()) << I;
            EXPECT_EQ(T.GetTypeName(), Frames[I][0] == 0xF8 ? "NX" : "KAVO");
            for (int K = 0; K < T.Count(); ++K)
                ASSERT_EQ(T.GetValid(K), 0);
        }
        EXPECT_EQ(Log.Telegrams[2]->Count(), 6);   // L = 0
        EXPECT_EQ(Log.Telegrams[3]->Count(), 261); // L = 255
        EXPECT_EQ(Log.Telegrams[1]->GetClient(), 300);
        EXPECT_EQ(Rx.Queue().Count(), 0);
    }
}

TEST(RadioDecoder, BadCrcIsDecodedAndMarked)
{
    TBytes Bad = VlnxFrame(9, 0x00, 40, {0x40, 0x41});
    Bad.back() ^= 0x5A;
    const TBytes Good = KavoFrame(9, 0x10, 40, 0x30);
    TRxStreamEncoder E;
    E.Invalid(4).Frame(Bad).Zeros(8).Frame(Good).Invalid(3);
    TReceivePath Rx;
    TRxLog Log;
    Log.Bind(Rx);
    Rx.Start();
    Feed(Rx, E.Stream());
    ASSERT_EQ(Log.Frames(), std::vector<TBytes>({Bad, Good}));
    EXPECT_TRUE(Log.Telegrams[0]->HasError());
    EXPECT_EQ(Log.Telegrams[0]->ErrorText(), kBadCrc);
    EXPECT_EQ(Log.Telegrams[0]->GetContents(), kBadCrc + " ");
    EXPECT_FALSE(Log.Telegrams[1]->HasError());
}

TEST(RadioDecoder, InvalidSampleInsideFrameRestartsTheByte)
{
    // Six-byte frame, an invalid sample after three bits of byte 2: bytes 2
    // to 5 are built from the bits that follow it, three bits of the idle
    // zeros included.
    const TBytes F = KavoFrame(3, 0x00, 9, 0x40);
    const TBytes Next = KavoFrame(3, 0x10, 9, 0x02);
    const auto FBits = BitsOf(F);
    TRxStreamEncoder E;
    E.Zeros(4);
    for (size_t I = 0; I < 19; ++I)
        E.Sample(FBits[I], 0);
    E.Invalid(1);
    for (size_t I = 19; I < FBits.size(); ++I)
        E.Sample(FBits[I], 0);
    E.Zeros(12).Frame(Next).Zeros(2);
    std::vector<uint8_t> After(FBits.begin() + 19, FBits.end());
    After.insert(After.end(), 3, 0);
    TBytes Expected{F[0], F[1]};
    const TBytes Tail = BytesFromBits(After, 0, 4);
    Expected.insert(Expected.end(), Tail.begin(), Tail.end());

    TReceivePath Rx;
    TRxLog Log;
    Log.Bind(Rx);
    Rx.Start();
    Feed(Rx, E.Stream());
    ASSERT_EQ(Log.Frames(), std::vector<TBytes>({Expected, Next}));
    EXPECT_TRUE(Log.Telegrams[0]->HasError());
    EXPECT_EQ(Log.Telegrams[0]->ErrorText(), kBadCrc);
}

TEST(RadioDecoder, GarbledLengthByteTakesTheFollowingSamples)
{
    // L = 3 (00000011); an invalid sample after its first two bits: the new
    // length byte is 000011 + the first two bits of the data byte 0x01 = 0x0C,
    // so the frame runs 18 bytes and swallows the idle carrier after it.
    const TBytes F = VlnxFrame(3, 0x00, 12, {0x01, 0x78, 0x40});
    const TBytes Next = KavoFrame(1, 0x00, 1, 0x60);
    const auto FBits = BitsOf(F);
    TRxStreamEncoder E;
    E.Zeros(2);
    for (size_t I = 0; I < 34; ++I)
        E.Sample(FBits[I], 0);
    E.Invalid(1);
    for (size_t I = 34; I < FBits.size(); ++I)
        E.Sample(FBits[I], 0);
    E.Zeros(200).Frame(Next).Zeros(2);

    std::vector<uint8_t> After(FBits.begin() + 34, FBits.end());
    After.insert(After.end(), 200, 0);
    TBytes Expected(F.begin(), F.begin() + 4);
    const TBytes Rest = BytesFromBits(After, 0, 14);
    ASSERT_EQ(Rest[0], 0x0C);
    Expected.insert(Expected.end(), Rest.begin(), Rest.end());

    TReceivePath Rx;
    TRxLog Log;
    Log.Bind(Rx);
    Rx.Start();
    Feed(Rx, E.Stream());
    ASSERT_EQ(Log.Frames(), std::vector<TBytes>({Expected, Next}));
    EXPECT_EQ(Log.Telegrams[0]->Count(), 18);
    EXPECT_TRUE(Log.Telegrams[0]->HasError());
    EXPECT_FALSE(Log.Telegrams[1]->HasError());
}

TEST(RadioDecoder, StopAbandonsHalfReadFrameAndStartResumes)
{
    const TBytes F = VlnxFrame(7, 0x10, 77, {0x41, 0x42});
    TRxStreamEncoder E;
    E.Zeros(2).Frame(F).Zeros(2);
    const QByteArray S = E.Stream();
    TReceivePath Rx;
    TRxLog Log;
    Log.Bind(Rx);
    Rx.Start();
    Feed(Rx, S.left(20));
    EXPECT_TRUE(Rx.Decoder().InFrame());
    Rx.Stop();
    EXPECT_FALSE(Rx.Decoder().InFrame());
    Feed(Rx, S.mid(20));
    EXPECT_TRUE(Log.Telegrams.empty());
    // The next scan starts clean, and the leftover samples are gone.
    Rx.Start();
    EXPECT_EQ(Rx.Queue().Count(), 0);
    Feed(Rx, S);
    ASSERT_EQ(Log.Frames(), std::vector<TBytes>({F}));
}

TEST(RadioDecoder, StopFromTheTelegramHandlerEndsDecoding)
{
    const TBytes F1 = KavoFrame(1, 0x00, 2, 0x60), F2 = KavoFrame(1, 0x00, 3, 0x60);
    TRxStreamEncoder E;
    E.Zeros(2).Frame(F1).Zeros(2).Frame(F2).Zeros(2);
    TReceivePath Rx;
    int N = 0;
    Rx.OnTelegram = [&](std::unique_ptr<TTelegram>) {
        ++N;
        Rx.Stop();
    };
    Rx.Start();
    Feed(Rx, E.Stream());
    EXPECT_EQ(N, 1);
    EXPECT_TRUE(Rx.Decoder().Stopped());
}

TEST(RadioDecoder, ExceptionFromTheHandlerStopsDecodingUntilNextStart)
{
    const TBytes F1 = KavoFrame(1, 0x00, 2, 0x60), F2 = KavoFrame(1, 0x00, 3, 0x60);
    TRxStreamEncoder E;
    E.Zeros(2).Frame(F1).Zeros(2).Frame(F2).Zeros(2);
    const QByteArray S = E.Stream();
    TReceivePath Rx;
    int N = 0;
    bool Fail = true;
    Rx.OnTelegram = [&](std::unique_ptr<TTelegram>) {
        ++N;
        if (Fail)
            throw Exception(QStringLiteral("disk full"));
    };
    Rx.Start();
    EXPECT_EQ(ErrorOf([&] { Feed(Rx, S); }), QStringLiteral("disk full"));
    EXPECT_EQ(N, 1);
    EXPECT_TRUE(Rx.Decoder().Stopped());
    Feed(Rx, S); // no decoding, no further exception
    EXPECT_EQ(N, 1);
    Fail = false;
    Rx.Start();
    Feed(Rx, S);
    EXPECT_EQ(N, 3);
}

TEST(RadioDecoder, TelegramWithoutHandlerIsFreed)
{
    TRxStreamEncoder E;
    E.Zeros(2).Frame(KavoFrame(1, 0, 1, 0x60)).Zeros(2);
    TReceivePath Rx;
    Rx.Start();
    Feed(Rx, E.Stream()); // LeakSanitizer checks that it was freed
    EXPECT_FALSE(Rx.Decoder().InFrame());
    EXPECT_EQ(Rx.Queue().Count(), 0);
}

TEST(ReceivePath, ChunkLargerThanTheQueueLosesNothing)
{
    // 8000 frames of 64 samples: 256,000 receiver bytes in one chunk, about
    // twice the samples the queue holds.
    TRxStreamEncoder E;
    std::vector<TBytes> Frames;
    for (int I = 0; I < 8000; ++I) {
        Frames.push_back(KavoFrame(1 + I % 256, uint8_t((I & 1) << 4), 1 + I % 512, uint8_t(I)));
        E.Frame(Frames.back()).Zeros(15).Invalid(1);
    }
    TReceivePath Rx;
    TRxLog Log;
    Log.Bind(Rx);
    Rx.Start();
    const QByteArray S = E.Stream();
    ASSERT_GT(2 * S.size(), 262143 + 240000); // samples: almost twice what the queue holds
    Feed(Rx, S);
    EXPECT_EQ(Log.Frames(), Frames);
}

// --- receiver port ---

TEST(RxPort, DeviceNames)
{
    unsetenv("LORIN_COM3");
    EXPECT_EQ(TRxPort::DeviceName(3), "COM3");
    EXPECT_EQ(TRxPort::DevicePath(3), "/dev/ttyS2");
    EXPECT_EQ(TRxPort::DevicePath(1), qEnvironmentVariableIsEmpty("LORIN_COM1") ? "/dev/ttyS0" : qEnvironmentVariable("LORIN_COM1"));
    setenv("LORIN_COM3", "/dev/ttyUSB0", 1);
    EXPECT_EQ(TRxPort::DevicePath(3), "/dev/ttyUSB0");
    setenv("LORIN_COM3", "", 1);
    EXPECT_EQ(TRxPort::DevicePath(3), "/dev/ttyS2");
    unsetenv("LORIN_COM3");
}

TEST(RxPort, OpenFailureNamesTheDevice)
{
    setenv("LORIN_COM8", "/nonexistent/lorin-tty", 1);
    TRxPort Port;
    const QString E = ErrorOf([&] { Port.Open(8); });
    EXPECT_TRUE(E.contains("COM8")) << qPrintable(E);
    EXPECT_TRUE(E.contains("/nonexistent/lorin-tty")) << qPrintable(E);
    EXPECT_FALSE(Port.IsOpen());
    EXPECT_EQ(ErrorOf([&] { Port.Open(9); }), QStringLiteral("Range check error"));
    EXPECT_EQ(ErrorOf([&] { Port.Open(0); }), QStringLiteral("Range check error"));
    unsetenv("LORIN_COM8");
}

namespace {
// Runs the event loop until Done or the time is up.
bool Pump(const std::function<bool()> &Done, int Ms)
{
    QElapsedTimer T;
    T.start();
    while (!Done() && T.elapsed() < Ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return Done();
}

struct TPty {
    int Master = -1;
    int Slave = -1;
    QString Name;
    TPty()
    {
        char Buf[256];
        if (openpty(&Master, &Slave, Buf, nullptr, nullptr) != 0)
            return;
        termios T;
        tcgetattr(Slave, &T);
        cfmakeraw(&T);
        tcsetattr(Slave, TCSANOW, &T);
        Name = QString::fromLocal8Bit(Buf);
    }
    ~TPty()
    {
        if (Slave >= 0)
            close(Slave);
        if (Master >= 0)
            close(Master);
    }
    void WriteAll(const QByteArray &B, int ChunkSize, int PauseMs) const
    {
        for (qsizetype I = 0; I < B.size(); I += ChunkSize) {
            const qsizetype N = std::min<qsizetype>(ChunkSize, B.size() - I);
            qsizetype Done = 0;
            while (Done < N) {
                const ssize_t W = write(Master, B.constData() + I + Done, size_t(N - Done));
                if (W <= 0)
                    return;
                Done += W;
            }
            if (PauseMs)
                QThread::msleep(PauseMs);
        }
    }
};
} // namespace

TEST(RxPort, DecodesTheReceiverStreamFromAPseudoTerminal)
{
    TPty Pty;
    ASSERT_GE(Pty.Master, 0) << "openpty failed";
    setenv("LORIN_COM1", Pty.Name.toLocal8Bit().constData(), 1);

    const auto Frames = SampleFrames();
    const QByteArray Stream = EncodeWithGaps(Frames).Stream(true, true);

    TRxPort Port;
    TRxLog Log;
    Log.Bind(Port.Receiver());
    QStringList Errors;
    Port.OnError = [&](const QString &E) { Errors << E; };
    Port.Open(1);
    ASSERT_TRUE(Port.IsOpen());
    EXPECT_EQ(Port.PortNum(), 1);

    std::thread Receiver([&] { Pty.WriteAll(Stream, 64, 2); });
    const bool Got = Pump([&] { return Log.Telegrams.size() >= Frames.size(); }, 15000);
    Receiver.join();
    ASSERT_TRUE(Got) << Log.Telegrams.size();
    EXPECT_EQ(Log.Frames(), Frames);
    EXPECT_FALSE(Log.Events.contains(kSequenceFault));
    EXPECT_TRUE(Errors.isEmpty());

    // Silence: exactly one watchdog line, however long it lasts. (A loaded
    // machine may have paused the stream long enough for a line already.)
    const qsizetype Before = Log.Events.count(kWatchdog);
    EXPECT_TRUE(Pump([&] { return Log.Events.count(kWatchdog) > Before; }, 3000));
    Pump([] { return false; }, 800);
    EXPECT_EQ(Log.Events.count(kWatchdog), Before + 1);
    // Data again, then silence again: one more line. The byte continues the
    // toggling of bit 7.
    const char Last = Stream.back();
    const char More = char((Last & 0x80) ? 0x33 : 0xB3);
    Pty.WriteAll(QByteArray(1, More), 1, 0);
    EXPECT_TRUE(Pump([&] { return Log.Events.count(kWatchdog) == Before + 2; }, 3000));
    EXPECT_FALSE(Log.Events.contains(kSequenceFault));

    // A closed port has no watchdog.
    Port.Close();
    EXPECT_FALSE(Port.IsOpen());
    Pump([] { return false; }, 500);
    EXPECT_EQ(Log.Events.count(kWatchdog), Before + 2);
    unsetenv("LORIN_COM1");
}

TEST(RxPort, DecodingStartsOnlyAfterTheSettleTimeWithNothingLost)
{
    TPty Pty;
    ASSERT_GE(Pty.Master, 0) << "openpty failed";
    setenv("LORIN_COM1", Pty.Name.toLocal8Bit().constData(), 1);
    const auto Frames = SampleFrames();
    const QByteArray Stream = EncodeWithGaps(Frames).Stream(true, true);

    // Closed before the settle time is over: nothing is ever decoded.
    for (const bool CloseEarly : {true, false}) {
        // An attempt proves something only if the first piece was queued
        // before the settle time ran out; a loaded machine may need another.
        bool Conclusive = false;
        for (int Attempt = 0; Attempt < 5 && !Conclusive; ++Attempt) {
            TRxPort Port;
            TRxLog Log;
            Log.Bind(Port.Receiver());
            QElapsedTimer Clock;
            Clock.start();
            Port.Open(1);
            // A first piece of the stream arrives and is queued, not decoded.
            Pty.WriteAll(Stream.left(256), 256, 0);
            const int Margin = TRxPort::kStartDelayMs - 10;
            Pump([&] { return Port.Receiver().Queue().Count() >= 512 || Clock.elapsed() >= Margin; }, 2000);
            if (Clock.elapsed() >= Margin)
                continue;
            EXPECT_TRUE(Log.Telegrams.empty());
            Conclusive = true;
            if (CloseEarly) {
                Port.Close();
                Pump([] { return false; }, 3 * TRxPort::kStartDelayMs);
                EXPECT_TRUE(Log.Telegrams.empty());
                continue;
            }
            std::thread Receiver([&] { Pty.WriteAll(Stream.mid(256), 64, 0); });
            const bool Started = Pump([&] { return Port.Receiver().Queue().Count() == 0; }, 3000);
            EXPECT_TRUE(Started);
            EXPECT_GE(Clock.elapsed(), TRxPort::kStartDelayMs - 5);
            const bool Got = Pump([&] { return Log.Telegrams.size() >= Frames.size(); }, 10000);
            Receiver.join();
            ASSERT_TRUE(Got) << Log.Telegrams.size();
            EXPECT_EQ(Log.Frames(), Frames);
        }
        EXPECT_TRUE(Conclusive) << "the first piece never arrived within the settle time";
    }
    unsetenv("LORIN_COM1");
}

TEST(RxPort, HandlerExceptionIsReportedAndStopsDecoding)
{
    TPty Pty;
    ASSERT_GE(Pty.Master, 0) << "openpty failed";
    setenv("LORIN_COM2", Pty.Name.toLocal8Bit().constData(), 1);
    TRxStreamEncoder E;
    E.Zeros(2).Frame(KavoFrame(1, 0, 1, 0x60)).Zeros(4).Frame(KavoFrame(1, 0, 2, 0x60)).Zeros(2);
    TRxPort Port;
    int N = 0;
    QStringList Errors;
    Port.Receiver().OnTelegram = [&](std::unique_ptr<TTelegram>) {
        ++N;
        throw Exception(QString::fromUtf8("Ошибка записи"));
    };
    Port.OnError = [&](const QString &Msg) { Errors << Msg; };
    Port.Open(2);
    Pty.WriteAll(E.Stream(), 4096, 0);
    EXPECT_TRUE(Pump([&] { return !Errors.isEmpty(); }, 5000));
    Pump([] { return false; }, 200);
    EXPECT_EQ(N, 1);
    EXPECT_EQ(Errors, QStringList({QString::fromUtf8("Ошибка записи")}));
    Port.Close();
    unsetenv("LORIN_COM2");
}

// The far side of the line goes away (a USB adapter pulled out): the port is
// closed at once and the loss reported once, naming the port; nothing keeps
// the process busy afterwards.
TEST(RxPort, HangUpClosesThePortAndReportsIt)
{
    TPty Pty;
    ASSERT_GE(Pty.Master, 0) << "openpty failed";
    setenv("LORIN_COM4", Pty.Name.toLocal8Bit().constData(), 1);
    TRxStreamEncoder E;
    E.Zeros(2).Frame(KavoFrame(1, 0, 1, 0x60)).Zeros(2);
    TRxPort Port;
    TRxLog Log;
    Log.Bind(Port.Receiver());
    QStringList Errors;
    Port.OnError = [&](const QString &Msg) { Errors << Msg; };
    Port.Open(4);
    Pty.WriteAll(E.Stream(), 4096, 0);
    ASSERT_TRUE(Pump([&] { return Log.Telegrams.size() == 1; }, 5000));
    close(Pty.Master);
    Pty.Master = -1;
    EXPECT_TRUE(Pump([&] { return !Errors.isEmpty(); }, 3000));
    const qsizetype Watchdog = Log.Events.count(kWatchdog);
    {
        TBusyMeter Meter;
        Pump([] { return false; }, 500);
        EXPECT_LT(Meter.Activations(), 20);
        EXPECT_LT(Meter.CpuUsedMs(), 100.0);
    }
    EXPECT_FALSE(Port.IsOpen());
    EXPECT_EQ(Port.PortNum(), 0);
    EXPECT_EQ(Errors, QStringList({QString::fromUtf8("Ошибка порта COM4 (") + Pty.Name +
                                   QString::fromUtf8("): устройство отключено")}));
    // The watchdog went with the port.
    EXPECT_EQ(Log.Events.count(kWatchdog), Watchdog);
    unsetenv("LORIN_COM4");
}
