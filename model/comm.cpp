// The serial link to a panel and the EEPROM transfer protocol.
#include "model/comm.h"
#include "common/checked.h"
#include "common/serialline.h"
#include <QDeadlineTimer>
#include <QSerialPort>
#include <algorithm>
#include <vector>

// ---------------------------------------------------------------------------
// TComIntf

namespace {
constexpr int32_t kSendTimeoutMs = 500;
} // namespace

TComIntf::TComIntf() : FPort(std::make_unique<QSerialPort>()) {}

TComIntf::~TComIntf()
{
    Close();
}

int TComIntf::ComNumberOf(uint8_t Port)
{
    return (Port >= 1 && Port <= 3) ? Port : 4;
}

QString TComIntf::PortDevicePath(int ComNumber)
{
    return ComPortDevicePath(ComNumber);
}

bool TComIntf::Open(uint8_t Port)
{
    // The panel expects DTR and RTS inactive.
    return OpenSerialLine(*FPort, ComNumberOf(Port), TSerialLine{QSerialPort::Baud2400, QIODevice::ReadWrite, true});
}

void TComIntf::Close()
{
    if (FPort->isOpen())
        FPort->close();
}

bool TComIntf::IsOpen() const
{
    return FPort->isOpen();
}

bool TComIntf::SendByte(uint8_t B)
{
    if (!FPort->isOpen())
        return false;
    const char C = char(B);
    if (FPort->write(&C, 1) != 1)
        return false;
    const QDeadlineTimer Deadline(kSendTimeoutMs);
    while (FPort->bytesToWrite() > 0) {
        FPort->clearError();
        if (!FPort->waitForBytesWritten(int(Deadline.remainingTime())) &&
            (Deadline.hasExpired() || FPort->error() != QSerialPort::TimeoutError))
            break;
    }
    if (FPort->bytesToWrite() == 0)
        return true;
    // Not sent in time: drop it rather than let it reach the panel later,
    // out of step with the protocol.
    FPort->clear(QSerialPort::Output);
    return false;
}

bool TComIntf::ReadByte(uint8_t &B, int32_t TimeoutMs)
{
    if (!FPort->isOpen())
        return false;
    // Bytes that came with an earlier read wait in the port's own buffer.
    const QDeadlineTimer Deadline(std::max<int32_t>(TimeoutMs, 0));
    while (FPort->bytesAvailable() == 0) {
        FPort->clearError();
        if (FPort->waitForReadyRead(int(Deadline.remainingTime())))
            continue;
        if (FPort->bytesAvailable() > 0)
            break;
        // Anything but a time-out (a vanished device) ends the wait at once.
        if (Deadline.hasExpired() || FPort->error() != QSerialPort::TimeoutError || !FPort->isOpen())
            return false;
    }
    char C = 0;
    if (!FPort->getChar(&C))
        return false;
    B = uint8_t(C);
    return true;
}

// ---------------------------------------------------------------------------
// The transfer

namespace {
constexpr uint8_t kCmdStart = 0x5A;
constexpr uint8_t kCmdWrite = 0x13;
constexpr uint8_t kCmdRead = 0x05;
constexpr uint8_t kCmdEnd = 0x14;
constexpr uint8_t kAck = 0x06;
constexpr int kAddressCount = 256;

QString StepText(int Step)
{
    return Step == 9 ? QString::fromUtf8("Данные не совпадают")
                     : QString::fromUtf8("Нет ответа или неправильный ответ от ППК");
}

// One transfer: the link, the image buffer and the reports.
class TTransfer {
public:
    TTransfer(const TDevice &Device, const TEEProgressEvent &OnProgress, TEEFamily Family)
        : FOnProgress(OnProgress), FFamily(Family),
          // The protocol always addresses 256 bytes; the codec reads or
          // writes EESize. The buffer holds both.
          FImage(std::max<size_t>(Device.EESize(), kAddressCount), 0)
    {
    }

    // Report (Kind, Percent, Msg); the result is the handler's Abort flag.
    bool Report(TEEProgressKind Kind, int32_t Percent, const QString &Msg)
    {
        bool Abort = false;
        if (FOnProgress)
            FOnProgress(Kind, Percent, Msg, Abort);
        return Abort;
    }

    // Converts and checks the port argument, opens the link and drops a
    // byte the panel may have left on the line. False: reported already.
    bool OpenLink(int32_t Port)
    {
        const uint8_t P = RangeCheck<uint8_t>(Port);
        if (!FLink.Open(P)) {
            Report(TEEProgressKind::Failed, 0, QString::fromUtf8("Ошибка открытия порта"));
            return false;
        }
        uint8_t Dummy = 0;
        FLink.ReadByte(Dummy, 100);
        return true;
    }

    // Sends B and waits for one answer byte. A send that failed shows as a
    // missing answer, so its result is not looked at.
    bool Ask(uint8_t B, int32_t TimeoutMs, uint8_t &Answer)
    {
        FLink.SendByte(B);
        if (!FLink.ReadByte(Answer, TimeoutMs))
            return false;
        FLastByte = Answer;
        return true;
    }

    // Sends B; the step holds when 06h comes within TimeoutMs. Any other
    // answer fails at once.
    bool Acked(uint8_t B, int32_t TimeoutMs)
    {
        uint8_t Answer = 0;
        return Ask(B, TimeoutMs, Answer) && Answer == kAck;
    }

    bool ReceiveData(int32_t TimeoutMs, uint8_t &Data)
    {
        if (!FLink.ReadByte(Data, TimeoutMs))
            return false;
        FLastByte = Data;
        return true;
    }

    // The Lorin6 panel leaves programming mode on 5Ah 14h; its answers do
    // not matter.
    void CloseSession()
    {
        if (FFamily != TEEFamily::Lorin6)
            return;
        uint8_t Ignored = 0;
        FLink.SendByte(kCmdStart);
        FLink.ReadByte(Ignored, 100);
        FLink.SendByte(kCmdEnd);
        FLink.ReadByte(Ignored, 100);
    }

    // Runs Body (which returns the failed step, 0 for none) and closes the
    // session whatever happened, an exception of the progress handler
    // included: the panel must not stay in programming mode.
    template <typename F>
    int RunSession(F Body)
    {
        int Failed = 0;
        try {
            Failed = Body();
        } catch (...) {
            try {
                CloseSession();
            } catch (...) {
            }
            throw;
        }
        CloseSession();
        return Failed;
    }

    const TEEProgressEvent &FOnProgress;
    TEEFamily FFamily;
    std::vector<uint8_t> FImage;
    TComIntf FLink;
    bool FCancelled = false;
    // The last byte a step received, for the Lorin6 read failure text.
    uint8_t FLastByte = 0;
};
} // namespace

void EETransferWrite(TDevice &Device, int32_t Port, const TEEProgressEvent &OnProgress, TEEFamily Family)
{
    TTransfer T(Device, OnProgress, Family);
    T.Report(TEEProgressKind::Start, 0, QString::fromUtf8("Инициализация"));
    Device.EEGetData(T.FImage.data());
    if (!T.OpenLink(Port))
        return;

    const int Failed = T.RunSession([&T]() -> int {
        const QString WriteMsg = QString::fromUtf8("Запись EEPROM ...");
        for (int A = 0; A < kAddressCount; ++A) {
            if (!T.Acked(kCmdStart, 2000))
                return 1;
            if (!T.Acked(kCmdWrite, 600))
                return 2;
            if (!T.Acked(uint8_t(A), 600))
                return 3;
            if (!T.Acked(T.FImage[A], 900))
                return 4;
            if (T.Report(TEEProgressKind::Progress, (A * 100 + 256) / 512, WriteMsg)) {
                T.FCancelled = true;
                return 0;
            }
        }
        const QString VerifyMsg = QString::fromUtf8("Проверка записи EEPROM ...");
        for (int A = 0; A < kAddressCount; ++A) {
            if (!T.Acked(kCmdStart, 2000))
                return 5;
            if (!T.Acked(kCmdRead, 6000))
                return 6;
            if (!T.Acked(uint8_t(A), 6000))
                return 7;
            uint8_t Data = 0;
            if (!T.ReceiveData(6000, Data))
                return 8;
            if (Data != T.FImage[A])
                return 9;
            if (T.Report(TEEProgressKind::Progress, ((A + 256) * 100 + 256) / 512, VerifyMsg)) {
                T.FCancelled = true;
                return 0;
            }
        }
        return 0;
    });

    if (Failed != 0)
        T.Report(TEEProgressKind::Failed, 0,
                 QString::fromUtf8("Ошибка записи в EEPROM #%1 (%2)").arg(QString::number(Failed), StepText(Failed)));
    else if (T.FCancelled)
        T.Report(TEEProgressKind::Failed, 100, QString::fromUtf8("Операция прервана по требованию пользователя"));
    else
        T.Report(TEEProgressKind::Done, 100, QString::fromUtf8("Запись EEPROM завершена"));
}

void EETransferRead(TDevice &Device, int32_t Port, const TEEProgressEvent &OnProgress, TEEFamily Family)
{
    TTransfer T(Device, OnProgress, Family);
    T.Report(TEEProgressKind::Start, 0, QString::fromUtf8("Инициализация"));
    if (!T.OpenLink(Port))
        return;

    const int Failed = T.RunSession([&T]() -> int {
        const QString ReadMsg = QString::fromUtf8("Чтение EEPROM ...");
        for (int A = 0; A < kAddressCount; ++A) {
            if (!T.Acked(kCmdStart, 2000))
                return 1;
            if (!T.Acked(kCmdRead, 6000))
                return 2;
            if (!T.Acked(uint8_t(A), 6000))
                return 3;
            if (!T.ReceiveData(6000, T.FImage[A]))
                return 4;
            if (T.Report(TEEProgressKind::Progress, (A * 100 + 128) / 256, ReadMsg)) {
                T.FCancelled = true;
                return 0;
            }
        }
        return 0;
    });

    if (Failed != 0) {
        if (Family == TEEFamily::Lorin6)
            T.Report(TEEProgressKind::Failed, 0,
                     QString::fromUtf8("Ошибка чтения EEPROM #%1 (%2) (%3)")
                         .arg(QString::number(Failed), StepText(Failed), QString::number(T.FLastByte)));
        else
            T.Report(TEEProgressKind::Failed, 0,
                     QString::fromUtf8("Ошибка чтения EEPROM #%1 (%2)").arg(QString::number(Failed), StepText(Failed)));
        return;
    }
    if (T.FCancelled) {
        T.Report(TEEProgressKind::Failed, 100, QString::fromUtf8("Операция прервана"));
        return;
    }
    bool Decoded = true;
    try {
        Device.EESetData(T.FImage.data());
    } catch (const std::exception &) {
        Decoded = false;
    }
    if (Decoded)
        T.Report(TEEProgressKind::Done, 100, QString::fromUtf8("Чтение EEPROM завершено"));
    else
        T.Report(TEEProgressKind::Failed, 100, QString::fromUtf8("Ошибка декодирования EEPROM"));
}
