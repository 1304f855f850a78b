#include "scanner/core/rxport.h"
#include "common/serialline.h"
#include <QtGlobal>
#include <poll.h>

TRxPort::TRxPort(QObject *Parent) : QObject(Parent)
{
    FComTimer.setSingleShot(true);
    FComTimer.setInterval(kWatchdogMs);
    connect(&FComTimer, &QTimer::timeout, this, &TRxPort::ComTimerTimer);
    FStartTimer.setObjectName(QStringLiteral("StartTimer"));
    FStartTimer.setSingleShot(true);
    FStartTimer.setInterval(kStartDelayMs);
    connect(&FStartTimer, &QTimer::timeout, this, &TRxPort::StartTimerTimer);
    connect(&FPort, &QSerialPort::readyRead, this, &TRxPort::PortReadyRead);
    connect(&FPort, &QSerialPort::errorOccurred, this, &TRxPort::PortError);
}

TRxPort::~TRxPort()
{
    FRx.OnTelegram = nullptr;
    FRx.OnStatusLine = nullptr;
    Close();
}

QString TRxPort::DeviceName(int PortNum)
{
    return ComPortName(PortNum);
}

QString TRxPort::DevicePath(int PortNum)
{
    return ComPortDevicePath(PortNum);
}

QString TRxPort::WatchdogText()
{
    return QStringLiteral("Ошибка связи со сканнером");
}

void TRxPort::Open(int PortNum)
{
    if (PortNum < kFirstPort || PortNum > kLastPort)
        throw ERangeError();
    Close();
    // The receiver is powered without the handshake lines; nothing is sent.
    QString Reason;
    if (!OpenSerialLine(FPort, PortNum, TSerialLine{QSerialPort::Baud9600, QIODevice::ReadOnly, true}, &Reason))
        throw ESerialPortError(SerialOpenErrorText(PortNum, Reason));
    FPortNum = PortNum;
    FRx.Start();
    // Samples are queued from now on; decoding starts with FStartTimer.
    FRx.Decoder().Stop();
    FStartTimer.start();
    FComTimer.start();
}

void TRxPort::Close()
{
    FStartTimer.stop();
    FComTimer.stop();
    if (FPort.isOpen())
        FPort.close();
    FRx.Stop();
    FPortNum = 0;
}

bool TRxPort::IsOpen() const
{
    return FPort.isOpen();
}

void TRxPort::Guarded(const std::function<void()> &Work)
{
    QString Message;
    try {
        Work();
        return;
    } catch (const std::exception &E) {
        Message = ExceptionMessage(E);
    }
    Report(Message);
}

void TRxPort::Report(const QString &Message)
{
    if (OnError)
        OnError(Message);
    else
        qWarning("%s", qUtf8Printable(Message));
}

void TRxPort::PortReadyRead()
{
    FComTimer.stop();
    const QByteArray Chunk = FPort.readAll();
    Guarded([&] { FRx.Receive(Chunk.constData(), Chunk.size()); });
    // The handlers may have closed the port.
    if (FPort.isOpen())
        FComTimer.start();
}

void TRxPort::StartTimerTimer()
{
    if (!FPort.isOpen())
        return;
    TRadioDecoder &D = FRx.Decoder();
    D.Reset();
    Guarded([&] { D.Run(); });
}

void TRxPort::ComTimerTimer()
{
    FComTimer.stop();
    Guarded([&] { FRx.AddStatusLine(WatchdogText()); });
}

bool TRxPort::HungUp() const
{
    pollfd P{int(FPort.handle()), POLLIN, 0};
    return ::poll(&P, 1, 0) > 0 && (P.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void TRxPort::PortError(QSerialPort::SerialPortError Error)
{
    if (!FPort.isOpen() || (Error != QSerialPort::ResourceError && Error != QSerialPort::ReadError))
        return;
    // A hung-up device reads as end of file for ever, which Qt reports as a
    // read error (or, depending on a stale errno, a resource error) each
    // time the read notifier fires: the port is closed at once. Qt's text
    // then names whatever failed last, so the hang-up gets its own reason.
    const bool Gone = HungUp();
    if (!Gone && Error != QSerialPort::ResourceError)
        return;
    const QString Reason = Gone ? QStringLiteral("устройство отключено") : FPort.errorString();
    const QString Message = SerialPortErrorText(FPortNum, Reason);
    Close();
    QMetaObject::invokeMethod(this, [this, Message] { Report(Message); }, Qt::QueuedConnection);
}
