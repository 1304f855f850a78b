#pragma once
// The receiver port: the serial port of the radio receiver, bound to the
// receive path (bitdec.h). The scanner only listens; nothing is ever sent.
//
// Port "COMn" (n = 1..8) is the device /dev/ttyS(n-1), unless the environment
// variable LORIN_COMn names another device (a USB adapter, or a
// pseudo-terminal in tests). Line: 9600 baud, 8 data bits, no parity, 1 stop
// bit, no flow control; DTR and RTS are cleared right after opening.
//
// The main window owns one TRxPort and uses it so:
//   Port.Receiver().OnTelegram = ...;     // each new telegram, owned by the callee
//   Port.Receiver().OnStatusLine = ...;   // sequence faults and the watchdog
//   Port.OnError = ...;                   // a failure while receiving
//   Port.Open(N);                         // scan start; raises ESerialPortError
//   Port.Close();                         // scan stop
// Each readyRead of the port hands all waiting bytes to the receive path,
// which queues them and decodes until its queue is empty, all on the GUI
// thread. A watchdog adds the status line "Ошибка связи со сканнером" once
// after every silence of 300 ms while the port is open (from the opening on).
// A port that is gone (the device hung up, as an unplugged USB adapter does,
// or the port reports a resource error) is closed at once and reported
// through OnError.
#include "common/exceptions.h"
#include "scanner/core/bitdec.h"
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <functional>

// The port could not be opened; the message names the port and the device.
class ESerialPortError : public Exception {
public:
    using Exception::Exception;
};

class TRxPort : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 8;
    static constexpr int kWatchdogMs = 300;
    static constexpr int kStartDelayMs = 100;

    explicit TRxPort(QObject *Parent = nullptr);
    ~TRxPort() override;

    // "COM%d".
    static QString DeviceName(int PortNum);
    // The device behind "COMn": $LORIN_COMn when set and not empty, else
    // /dev/ttyS(n-1).
    static QString DevicePath(int PortNum);

    // Opens port PortNum (1-8; another number raises ERangeError) and starts
    // a scan: the receive path is reset (sequence check, queue, decoder) and
    // the watchdog started. The samples of the first kStartDelayMs are only
    // queued; then the decoder starts on everything queued so far. A port that does not open raises
    // ESerialPortError, and nothing else changes. An open port is closed
    // first.
    void Open(int PortNum);
    // Closes the port, stops the watchdog and the decoder (also one that has
    // not started yet).
    void Close();
    bool IsOpen() const;
    int PortNum() const { return FPortNum; }

    TReceivePath &Receiver() { return FRx; }

    // Qt cannot carry an exception through its event loop: one raised while
    // received data is handled (by OnTelegram, for instance a failed log
    // write) ends decoding until the next Open and is reported here, as is
    // one raised by OnStatusLine. A port that is gone is reported here too,
    // already closed, from the event loop once the port's own signal has
    // returned: "Ошибка порта COMn (device): " and the reason. Without a
    // handler the message is written to the Qt warning log.
    std::function<void(const QString &)> OnError;

    static QString WatchdogText();

private:
    void Guarded(const std::function<void()> &Work);
    void Report(const QString &Message);
    void PortReadyRead();
    void PortError(QSerialPort::SerialPortError Error);
    // The device has hung up (poll on the port's handle says so).
    bool HungUp() const;
    void ComTimerTimer();
    void StartTimerTimer();

    QSerialPort FPort;
    QTimer FComTimer;
    QTimer FStartTimer;
    TReceivePath FRx;
    int FPortNum = 0;
};
