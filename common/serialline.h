#pragma once
// The serial lines of both programs: the port "COMn" and the device behind
// it, opening a line with its settings, and the texts of its failures. Which
// port numbers a program offers, and what it does on the line, is its own.
#include <QIODevice>
#include <QSerialPort>
#include <QString>

// "COM%d".
QString ComPortName(int ComNumber);
// The device behind "COMn": the environment variable LORIN_COMn when set and
// not empty (a USB adapter, or a pseudo-terminal in tests), else
// /dev/ttyS(n-1).
QString ComPortDevicePath(int ComNumber);

// What differs between the lines of the two programs; the rest is always
// 8 data bits, no parity, 1 stop bit, no flow control.
struct TSerialLine {
    qint32 BaudRate = QSerialPort::Baud9600;
    QIODevice::OpenMode Mode = QIODevice::ReadWrite;
    // Opening a tty raises DTR and RTS; clear both right after opening. A
    // device without modem lines (a pseudo-terminal) refuses, which is
    // harmless.
    bool ClearModemLines = true;
};

// Opens Port on the device of "COMn" with the line settings, for exclusive
// use (QSerialPort locks the device: lock file and TIOCEXCL). An open Port is
// left as it is. True when the port is open; otherwise false, Reason (when
// given) gets the system's reason and the port's error is cleared.
bool OpenSerialLine(QSerialPort &Port, int ComNumber, const TSerialLine &Line, QString *Reason = nullptr);

// "Ошибка открытия порта COMn (device): reason".
QString SerialOpenErrorText(int ComNumber, const QString &Reason);
// "Ошибка порта COMn (device): reason": a failure of an open port.
QString SerialPortErrorText(int ComNumber, const QString &Reason);
