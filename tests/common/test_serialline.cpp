// The serial line of both programs on a pseudo-terminal: the device behind
// "COMn", the line settings after opening, exclusive use and the failure
// texts.
#include "common/serialline.h"
#include "tests/support/simpanel.h"
#include <QSerialPort>
#include <gtest/gtest.h>
#include <cstdlib>
#include <termios.h>

namespace {
// LORIN_COMn for the life of the object (unset for a null value); the
// previous value comes back afterwards.
class TComVar {
public:
    TComVar(int ComNumber, const char *Value) : FName("LORIN_COM" + QByteArray::number(ComNumber))
    {
        FHadOld = qEnvironmentVariableIsSet(FName.constData());
        FOld = qgetenv(FName.constData());
        if (Value)
            qputenv(FName.constData(), QByteArray(Value));
        else
            qunsetenv(FName.constData());
    }
    ~TComVar()
    {
        if (FHadOld)
            qputenv(FName.constData(), FOld);
        else
            qunsetenv(FName.constData());
    }
    TComVar(const TComVar &) = delete;
    TComVar &operator=(const TComVar &) = delete;

private:
    QByteArray FName;
    QByteArray FOld;
    bool FHadOld = false;
};

speed_t SpeedOf(qint32 Baud)
{
    return Baud == 2400 ? B2400 : B9600;
}
} // namespace

TEST(SerialLine, ComPortNameAndDevice)
{
    struct TCase {
        int Com;
        const char *Var; // LORIN_COMn, or nullptr when unset
        const char *Device;
    };
    const TCase Cases[] = {
        {1, nullptr, "/dev/ttyS0"},         {3, nullptr, "/dev/ttyS2"},
        {4, nullptr, "/dev/ttyS3"},         {8, nullptr, "/dev/ttyS7"},
        {9, nullptr, "/dev/ttyS8"},         {3, "", "/dev/ttyS2"},
        {3, "/dev/ttyUSB0", "/dev/ttyUSB0"}, {8, "/tmp/lorin-line", "/tmp/lorin-line"},
    };
    for (const TCase &C : Cases) {
        const TComVar Var(C.Com, C.Var);
        EXPECT_EQ(ComPortName(C.Com), QStringLiteral("COM%1").arg(C.Com));
        EXPECT_EQ(ComPortDevicePath(C.Com), QString::fromLatin1(C.Device)) << C.Com << " " << (C.Var ? C.Var : "-");
    }
}

TEST(SerialLine, OpensThePseudoTerminalWithTheLineSettings)
{
    struct TCase {
        qint32 Baud;
        QIODevice::OpenMode Mode;
    };
    const TCase Cases[] = {{QSerialPort::Baud2400, QIODevice::ReadWrite}, {QSerialPort::Baud9600, QIODevice::ReadOnly}};
    for (const TCase &C : Cases) {
        TPtyPair Pty(5);
        ASSERT_TRUE(Pty.IsOpen());
        // Something odd on the line first, so that the settings are seen to
        // be made.
        termios T{};
        ASSERT_EQ(tcgetattr(Pty.MasterFd(), &T), 0);
        T.c_cflag = (T.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB;
        cfsetspeed(&T, B1200);
        ASSERT_EQ(tcsetattr(Pty.MasterFd(), TCSANOW, &T), 0);

        QSerialPort Port;
        QString Reason = QStringLiteral("untouched");
        ASSERT_TRUE(OpenSerialLine(Port, 5, TSerialLine{C.Baud, C.Mode, true}, &Reason)) << Reason.toStdString();
        EXPECT_EQ(Reason, QStringLiteral("untouched"));
        EXPECT_EQ(QStringLiteral("/dev/") + Port.portName(), Pty.SlavePath());
        EXPECT_EQ(Port.openMode(), C.Mode);
        EXPECT_EQ(Port.error(), QSerialPort::NoError); // the refused modem lines leave no error

        ASSERT_EQ(tcgetattr(int(Port.handle()), &T), 0);
        EXPECT_EQ(cfgetispeed(&T), SpeedOf(C.Baud));
        EXPECT_EQ(cfgetospeed(&T), SpeedOf(C.Baud));
        EXPECT_EQ(T.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(T.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        EXPECT_EQ(T.c_iflag & (IXON | IXOFF), tcflag_t(0));

        // An open port is left as it is.
        EXPECT_TRUE(OpenSerialLine(Port, 5, TSerialLine{QSerialPort::Baud1200, QIODevice::ReadWrite, true}));
        EXPECT_EQ(Port.baudRate(), C.Baud);

        // Exclusive: nobody else gets the device while it is open.
        QSerialPort Other;
        QString OtherReason;
        EXPECT_FALSE(OpenSerialLine(Other, 5, TSerialLine{C.Baud, C.Mode, true}, &OtherReason));
        EXPECT_FALSE(OtherReason.isEmpty());
        EXPECT_EQ(Other.error(), QSerialPort::NoError);

        // The bytes of the far side arrive.
        ASSERT_TRUE(Pty.Send({0x5A, 0x06}));
        ASSERT_TRUE(Port.waitForReadyRead(2000));
        while (Port.bytesAvailable() < 2 && Port.waitForReadyRead(500)) {
        }
        EXPECT_EQ(Port.readAll(), QByteArray("\x5A\x06", 2));
        Port.close();
        EXPECT_TRUE(OpenSerialLine(Other, 5, TSerialLine{C.Baud, C.Mode, true}));
    }
}

TEST(SerialLine, FailureTextsNameThePortTheDeviceAndTheReason)
{
    const TNoPort NoPort(6);
    const QString Device = ComPortDevicePath(6);
    ASSERT_NE(Device, QStringLiteral("/dev/ttyS5"));
    QSerialPort Port;
    QString Reason;
    EXPECT_FALSE(OpenSerialLine(Port, 6, TSerialLine{}, &Reason));
    EXPECT_FALSE(Port.isOpen());
    EXPECT_EQ(Port.error(), QSerialPort::NoError);
    EXPECT_FALSE(Reason.isEmpty());
    EXPECT_EQ(SerialOpenErrorText(6, Reason),
              QString::fromUtf8("Ошибка открытия порта COM6 (") + Device + QStringLiteral("): ") + Reason);
    EXPECT_EQ(SerialPortErrorText(6, QString::fromUtf8("устройство отключено")),
              QString::fromUtf8("Ошибка порта COM6 (") + Device + QString::fromUtf8("): устройство отключено"));
}
