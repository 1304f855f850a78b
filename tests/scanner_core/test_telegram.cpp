// Telegram classes: construction, validation, fields, direction, device type.
#include "rxstream_fixture.h"
#include "common/crc.h"
#include "common/tdatetime.h"
#include "scanner/core/telegram.h"
#include <QDateTime>
#include <gtest/gtest.h>

namespace {
// Every frame whose byte count disagrees with its type's rule must carry exactly this text as
// ErrorText. The validation cases below show this check runs before the CRC check.
const QString kBadLength = QString::fromUtf8("Неправильная длина пакета");
const QString kBadCrc = QString::fromUtf8("Ошибка контрольной суммы пакета");
} // namespace

// A 6-byte KAVO frame with station 0 and flags 0 reads as master 1, client 1, direction 0 and
// device Lorin6.
TEST(Telegram, ValidKavoFrameFields)
{
    // WithCrc appends one byte so that the CRC over all the bytes is 0, which turns the 5 bytes
    // into the 6 that a KAVO frame must have.
    const TBytes F = WithCrc({0xF9, 0x00, 0x00, 0x00, 0x60});
    // The stamp is taken at construction, so it must fall between two readings of the clock made
    // around MakeKavo.
    const TDateTime Before = DateTimeFromQt(QDateTime::currentDateTime());
    auto T = MakeKavo(F);
    const TDateTime After = DateTimeFromQt(QDateTime::currentDateTime());
    EXPECT_FALSE(T->HasError());
    EXPECT_TRUE(T->ErrorText().isEmpty());
    EXPECT_EQ(T->Count(), 6);
    EXPECT_EQ(T->GetMaster(), 1);
    EXPECT_EQ(T->GetClient(), 1);
    EXPECT_EQ(T->GetDirection(), 0);
    EXPECT_EQ(T->GetMasterText(), "1");
    EXPECT_EQ(T->GetClientText(), "1");
    EXPECT_EQ(T->GetDirectionText(), " <----");
    EXPECT_EQ(T->GetTypeName(), "KAVO");
    EXPECT_EQ(T->GetDeviceType(), "Lorin6");
    EXPECT_GE(T->Time(), Before);
    EXPECT_LE(T->Time(), After);
    // The stamp is the one the date helper gives for that millisecond.
    EXPECT_EQ(DateTimeFromQt(DateTimeToQt(T->Time())), T->Time());
    // Byte 4 is the 0x60 data byte, printed as two hex digits and a trailing space.
    EXPECT_EQ(T->GetDataText(4), "60 ");
    // Each byte also keeps the valid flag of its scan sample; WithCrc bytes get 0.
    EXPECT_EQ(T->GetValidText(4), "00 ");
    // Construction keeps the bytes unchanged, whether or not they are valid.
    EXPECT_EQ(BytesOf(*T), F);
}

TEST(Telegram, Validation)
{
    struct TCase {
        const char *Name;
        bool Vlnx;
        TBytes Bytes;
        QString Error; // empty: valid
    };
    TBytes BadCrcKavo = WithCrc({0xF9, 0x00, 0x00, 0x00, 0x60});
    // Index 5 is the CRC byte, so one flipped bit leaves the length right and the CRC wrong.
    BadCrcKavo[5] ^= 0x01;
    TBytes BadCrcVlnx = VlnxFrame(2, 0x10, 3, {0x41, 0x42});
    BadCrcVlnx[6] ^= 0x80; // a data byte: the CRC over all bytes is no longer 0
    // A KAVO frame must be exactly 6 bytes, and a VLNX frame 6 plus the L byte at index 4. For
    // example, L=2 needs 8 bytes, so 7 fails. With L=0, 5 bytes (no CRC) also fail.
    const TCase Cases[] = {
        {"kavo ok", false, KavoFrame(5, 0x10, 300, 0x02), {}},
        {"kavo bad crc", false, BadCrcKavo, kBadCrc},
        {"kavo 5 bytes", false, {0xF9, 0, 0, 0, 0x60}, kBadLength},
        {"kavo 7 bytes", false, WithCrc({0xF9, 0, 0, 0, 0x60, 0x00}), kBadLength},
        {"vlnx L=0", true, VlnxFrame(1, 0, 1, {}), {}},
        {"vlnx L=2", true, VlnxFrame(2, 0x10, 3, {0x41, 0x42}), {}},
        {"vlnx bad crc", true, BadCrcVlnx, kBadCrc},
        // 7 bytes with L = 2: length first, whatever the CRC says.
        {"vlnx 7 bytes L=2", true, WithCrc({0xF8, 0, 0, 0, 2, 0x41}), kBadLength},
        {"vlnx 4 bytes", true, {0xF8, 0, 0, 0}, kBadLength},
        {"vlnx 1 byte", true, {0xF8}, kBadLength},
        {"vlnx 5 bytes", true, {0xF8, 0, 0, 0, 0}, kBadLength},
    };
    for (const TCase &C : Cases) {
        auto T = C.Vlnx ? MakeVlnx(C.Bytes) : MakeKavo(C.Bytes);
        EXPECT_EQ(T->HasError(), !C.Error.isEmpty()) << C.Name;
        EXPECT_EQ(T->ErrorText(), C.Error) << C.Name;
        EXPECT_EQ(BytesOf(*T), C.Bytes) << C.Name;
        if (!C.Error.isEmpty()) {
            // For a faulty frame, GetContents gives the error text with the same trailing space
            // that hex bytes get.
            EXPECT_EQ(T->GetContents(), C.Error + " ") << C.Name;
        }
    }
    // A bad frame still answers from its bytes.
    auto T = MakeKavo(BadCrcKavo);
    // Station 0 still yields master 1 and flags 0 still yield direction 0 once the CRC fails.
    EXPECT_EQ(T->GetMaster(), 1);
    EXPECT_EQ(T->GetClient(), 1);
    EXPECT_EQ(T->GetDirection(), 0);
}

TEST(Telegram, NumbersDirectionAndDeviceType)
{
    struct TCase {
        uint8_t Station, Flags, PanelLow;
        int Master, Client, Direction;
        const char *DirText;
        const char *Device;
    };
    // Master is station+1. Client is ((flags bit 0) << 8 | panel low) + 1, so flags 0x09 with 0x2B
    // give 0x12B + 1 = 300. Bit 4 (0x10) sets direction 1, which leaves the device empty.
    // Otherwise bit 2 gives PLX, then bit 3 without bit 7 gives ROVA, else Lorin6.
    const TCase Cases[] = {
        {0x00, 0x11, 0xFF, 1, 512, 1, " ---->", ""},
        {0xFF, 0x10, 0x00, 256, 1, 1, " ---->", ""},
        {0x04, 0x08, 0x0B, 5, 12, 0, " <----", "ROVA"},
        {0x04, 0x09, 0x2B, 5, 300, 0, " <----", "ROVA"},
        {0x00, 0x0C, 0x00, 1, 1, 0, " <----", "PLX"},
        {0x00, 0x04, 0x00, 1, 1, 0, " <----", "PLX"},
        {0x00, 0x8C, 0x00, 1, 1, 0, " <----", "PLX"},
        {0x00, 0x88, 0x00, 1, 1, 0, " <----", "Lorin6"},
        {0x00, 0x00, 0x00, 1, 1, 0, " <----", "Lorin6"},
        {0x00, 0x01, 0xFF, 1, 512, 0, " <----", "Lorin6"},
        {0x00, 0x18, 0x00, 1, 1, 1, " ---->", ""}, // a command has no panel type
        {0x00, 0xEE, 0x00, 1, 1, 0, " <----", "PLX"},
    };
    for (const TCase &C : Cases) {
        for (bool Vlnx : {false, true}) {
            // Both types share the same header layout, so each case runs on both. KAVO starts with
            // 0xF9 and one data byte; VLNX starts with 0xF8 and L=0.
            auto T = Vlnx ? MakeVlnx(WithCrc({0xF8, C.Station, C.Flags, C.PanelLow, 0}))
                          : MakeKavo(WithCrc({0xF9, C.Station, C.Flags, C.PanelLow, 0x60}));
            // The flags value in hex and the type name label any failure with the case that caused
            // it.
            const QString Where = QStringLiteral("flags %1 %2").arg(C.Flags, 2, 16).arg(Vlnx ? "NX" : "KAVO");
            EXPECT_FALSE(T->HasError()) << qPrintable(Where);
            EXPECT_EQ(T->GetMaster(), C.Master) << qPrintable(Where);
            EXPECT_EQ(T->GetClient(), C.Client) << qPrintable(Where);
            EXPECT_EQ(T->GetDirection(), C.Direction) << qPrintable(Where);
            EXPECT_EQ(T->GetDirectionText(), C.DirText) << qPrintable(Where);
            EXPECT_EQ(T->GetDeviceType(), C.Device) << qPrintable(Where);
            EXPECT_EQ(T->GetMasterText(), QString::number(C.Master));
            EXPECT_EQ(T->GetClientText(), QString::number(C.Client));
        }
    }
}

TEST(Telegram, FieldNames)
{
    // VLNX names each data byte separately, so the list holds one name per byte up to Count.
    auto V = MakeVlnx(VlnxFrame(1, 0, 1, {0x01, 0x02}));
    const QStringList VNames = {"Идентификатор радиосети", "Номер ПЦО", "Флаги", "Номер ППК (мл)", "Длина пакета",
                                "Данные", "Данные", "Контрольная сумма"};
    for (int I = 0; I < V->Count(); ++I)
        EXPECT_EQ(V->GetFieldName(I), VNames[I]) << I;
    auto K = MakeKavo(KavoFrame(1, 0, 1, 0x60));
    const QStringList KNames = {"Идентификатор радиосети", "Номер ПЦО", "Флаги", "Номер ППК (мл)", "Данные",
                                "Контрольная сумма"};
    for (int I = 0; I < K->Count(); ++I)
        EXPECT_EQ(K->GetFieldName(I), KNames[I]) << I;
}

TEST(Telegram, StatusLine)
{
    // A status message holds no bytes: it counts as an error, every number is -1, every text is
    // empty, and only GetContents shows the message.
    auto M = TMessageTlg::CreateMessage(QString::fromUtf8("Ошибка связи со сканнером"));
    EXPECT_TRUE(M->HasError());
    EXPECT_EQ(M->Count(), 0);
    EXPECT_EQ(M->GetMaster(), -1);
    EXPECT_EQ(M->GetClient(), -1);
    EXPECT_EQ(M->GetDirection(), -1);
    EXPECT_EQ(M->GetMasterText(), "");
    EXPECT_EQ(M->GetClientText(), "");
    EXPECT_EQ(M->GetDirectionText(), "");
    EXPECT_EQ(M->GetDeviceType(), "");
    EXPECT_EQ(M->GetTypeName(), "");
    EXPECT_EQ(M->GetContents(), QString::fromUtf8("Ошибка связи со сканнером "));
    EXPECT_EQ(M->ContentsText(), "");
    // ErrorOf yields the message raised by the call. Index 0 is already out of range for an empty
    // telegram, and a message has no field names at all.
    EXPECT_EQ(ErrorOf([&] { M->GetData(0); }), "TTelegram.GetData: Invalid index");
    EXPECT_EQ(ErrorOf([&] { M->GetFieldName(0); }), "Abstract Error");
}

TEST(Telegram, IndexErrors)
{
    auto T = MakeKavo(KavoFrame(1, 0, 1, 0x60));
    // The indices tried are -1, 6 (one past the last byte of a 6-byte frame) and 1000. GetDataText
    // fails with GetData's own message.
    for (int I : {-1, 6, 1000}) {
        EXPECT_EQ(ErrorOf([&] { T->GetData(I); }), "TTelegram.GetData: Invalid index");
        EXPECT_EQ(ErrorOf([&] { T->GetValid(I); }), "TTelegram.GetValid: Invalid index");
        EXPECT_EQ(ErrorOf([&] { T->GetScanSample(I); }), "TTelegram.GetScanSample: Invalid index");
        EXPECT_EQ(ErrorOf([&] { T->GetDataText(I); }), "TTelegram.GetData: Invalid index");
    }
    EXPECT_EQ(T->GetScanSample(0).Data, 0xF9);
}

TEST(Telegram, CreationLimits)
{
    TScanSampleArray A{};
    // A count of 0 fails with a different message from the range error that counts above 512 or
    // below 0 raise.
    EXPECT_EQ(ErrorOf([&] { TVLNXTlg::CreateFromSamples(A, 0); }), QString::fromUtf8("Ошибка : Недостаточно памяти2"));
    EXPECT_EQ(ErrorOf([&] { TVLNXTlg::CreateFromSamples(A, 513); }), "Range check error");
    EXPECT_EQ(ErrorOf([&] { TKAVOTlg::CreateFromSamples(A, -3); }), "Range check error");
    // All 512 samples are kept, invalid flags included.
    for (int I = 0; I < 512; ++I)
        A[size_t(I)] = TScanSample{uint8_t(I), uint8_t(I % 2)};
    auto T = TVLNXTlg::CreateFromSamples(A, 512);
    EXPECT_EQ(T->Count(), 512);
    EXPECT_EQ(T->GetData(511), 0xFF);
    EXPECT_EQ(T->GetValid(511), 1);
    EXPECT_EQ(T->GetValidText(511), "01 ");
    // 512 bytes do not match 6 + L (L = 4 at index 4 gives 10), so the whole run is kept and
    // flagged with the length error.
    EXPECT_EQ(T->ErrorText(), kBadLength);
}

TEST(Telegram, CreateFromLogKeepsTimeAndValidatesAgain)
{
    const TDateTime Stamp = DateTimeFromQt(QDateTime(QDate(2007, 1, 24), QTime(10, 5, 7, 9)));
    TBytes Bad = KavoFrame(2, 0, 2, 0x60);
    // Inverting the CRC byte of a stored frame must still be caught, because a logged frame is
    // validated again.
    Bad[5] ^= 0xFF;
    const auto S = ToSamples(Bad);
    // The log's stamp replaces the clock reading that a live frame would get.
    auto T = TKAVOTlg::CreateFromLog(S.data(), 6, Stamp);
    EXPECT_EQ(T->Time(), Stamp);
    EXPECT_EQ(DateTimeToQt(T->Time()), QDateTime(QDate(2007, 1, 24), QTime(10, 5, 7, 9)));
    EXPECT_EQ(T->ErrorText(), kBadCrc);
    const auto G = ToSamples(VlnxFrame(1, 0, 1, {0x01}));
    auto V = TVLNXTlg::CreateFromLog(G.data(), int32_t(G.size()), Stamp);
    EXPECT_FALSE(V->HasError());
    EXPECT_EQ(V->Time(), Stamp);
}

TEST(Telegram, ShortStoredTelegramsReadNothingBeyondTheirBytes)
{
    // A log may hold frames of any length from 1 byte on: the fields they
    // lack are absent, and nothing is read past their bytes.
    struct TCase {
        TBytes Bytes;
        int Master, Client, Direction;
    };
    // Fields a frame lacks read as -1. Master needs byte 1, direction byte 2, client byte 3:
    // {F8,04,01,02} gives ((1 << 8) | 2) + 1 = 259.
    const TCase Cases[] = {
        {{0xF9}, -1, -1, -1},
        {{0xF8, 0x04}, 5, -1, -1},
        {{0xF9, 0x04, 0x10}, 5, -1, 1},
        {{0xF8, 0x04, 0x01, 0x02}, 5, 259, 0},
    };
    for (const TCase &C : Cases) {
        for (bool Vlnx : {false, true}) {
            auto T = Vlnx ? MakeVlnx(C.Bytes) : MakeKavo(C.Bytes);
            EXPECT_TRUE(T->HasError());
            EXPECT_EQ(T->ErrorText(), kBadLength);
            EXPECT_EQ(T->GetMaster(), C.Master);
            EXPECT_EQ(T->GetClient(), C.Client);
            EXPECT_EQ(T->GetDirection(), C.Direction);
            EXPECT_EQ(T->GetClientText(), C.Client < 0 ? QString() : QString::number(C.Client));
            // Every text can be produced without reading past the bytes.
            (void)T->GetDeviceType();
            (void)T->GetDirectionText();
            const QString Dump = T->HexDump();
            // HexDump gives three characters per byte.
            EXPECT_EQ(Dump.size(), 3 * qsizetype(C.Bytes.size()));
            // A short frame can only be shown as its raw dump or as the length error, never
            // decoded.
            for (const QString &S : {T->ContentsText(), T->CommandsText(), T->EventsText(), T->PLXEventText(),
                                     T->Lorin6EventText(), T->ROVAEventText()})
                EXPECT_TRUE(S == Dump || S == kBadLength) << qPrintable(S);
        }
    }
}
