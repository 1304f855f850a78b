/*
 * Maps a COM number to its device and opens a QSerialPort there with fixed 8N1, no-flow-control
 * settings plus the line's baud rate and open mode. It also builds the two failure texts from the
 * port name, the device path and the reason. The texts call ComPortDevicePath again, so they name
 * the device the open used as long as the environment is unchanged.
 */
#include "common/serialline.h"
#include "common/utext.h"

QString ComPortName(int ComNumber)
{
    return QStringLiteral("COM%1").arg(ComNumber);
}

QString ComPortDevicePath(int ComNumber)
{
    const QByteArray Var = "LORIN_COM" + QByteArray::number(ComNumber);
    const QString Named = qEnvironmentVariable(Var.constData());
    if (!Named.isEmpty())
        return Named;
    // COM1 maps to /dev/ttyS0 and COM3 to /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(ComNumber - 1);
}

bool OpenSerialLine(QSerialPort &Port, int ComNumber, const TSerialLine &Line, QString *Reason)
{
    if (Port.isOpen())
        return true;
    Port.setPortName(ComPortDevicePath(ComNumber));
    Port.setBaudRate(Line.BaudRate);
    Port.setDataBits(QSerialPort::Data8);
    Port.setParity(QSerialPort::NoParity);
    Port.setStopBits(QSerialPort::OneStop);
    Port.setFlowControl(QSerialPort::NoFlowControl);
    if (!Port.open(Line.Mode)) {
        // errorString is read before clearError resets it, so Reason keeps the open failure.
        if (Reason)
            *Reason = Port.errorString();
        Port.clearError();
        return false;
    }
    if (Line.ClearModemLines) {
        Port.setDataTerminalReady(false);
        Port.setRequestToSend(false);
    }
    // Drops any error left by the modem-line calls, so a pseudo-terminal's refusal does not
    // surface later as a port error.
    Port.clearError();
    return Port.isOpen();
}

namespace {
QString LineText(const char *What, int ComNumber, const QString &Reason)
{
    // One multi-argument arg fills %1, %2 and %3 in a single pass, so a percent sign inside Reason
    // is not substituted again.
    return U(What).arg(ComPortName(ComNumber), ComPortDevicePath(ComNumber), Reason);
}
} // namespace

QString SerialOpenErrorText(int ComNumber, const QString &Reason)
{
    return LineText("Ошибка открытия порта %1 (%2): %3", ComNumber, Reason);
}

QString SerialPortErrorText(int ComNumber, const QString &Reason)
{
    return LineText("Ошибка порта %1 (%2): %3", ComNumber, Reason);
}
