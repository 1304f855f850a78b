// Contents texts of commands and events of the three panel types.
#include "rxstream_fixture.h"
#include "common/crc.h"
#include "scanner/core/telegram.h"
#include <gtest/gtest.h>

namespace {
// Every decoder in these tests returns this text when the data length is outside its range, or
// when the length byte does not fit the stored bytes.
const QString kBadLength = QString::fromUtf8("Неправильная длина пакета");

// These are flag bytes as the tests combine them. kCmd with kROVA still decodes as a command. kPLX
// with kROVA (0x0C) decodes as PLX. kPoll added to PLX gives the poll answer.
constexpr uint8_t kCmd = 0x10;
constexpr uint8_t kPLX = 0x04;
constexpr uint8_t kROVA = 0x08;
constexpr uint8_t kLorin6 = 0x00;
constexpr uint8_t kPoll = 0x80;

struct TCase {
    const char *Name;
    TBytes Frame;
    QString Text;
};

// Start byte 0xF8 selects the variable-length parser and any other start byte the six-byte one. A
// parse error fails the case at once, so a malformed frame is reported as such instead of as a
// wrong text.
void Check(const TCase &C)
{
    auto T = C.Frame[0] == 0xF8 ? MakeVlnx(C.Frame) : MakeKavo(C.Frame);
    ASSERT_FALSE(T->HasError()) << C.Name << ": " << qPrintable(T->ErrorText());
    EXPECT_EQ(T->GetContents(), C.Text) << C.Name;
}

QString S(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

// Item text of a two-byte code in the last data position, whose b is the CRC.
uint8_t CrcOf(const TBytes &Frame)
{
    return Frame.back();
}
} // namespace

TEST(Contents, SixByteCommands)
{
    struct {
        uint8_t Code;
        const char *Text;
    } const Cases[] = {
        {0x01, "Ответ на рестарт "}, {0x02, "PING "}, {0x03, "Расконсерв. "}, {0x04, "Законсерв. "},
        {0x13, "Включить ППК "}, {0x14, "Отключить ППК "}, {0x20, "Отписать ППК "}, {0x30, "Опрос ППК "},
        {0x41, "Подтв.взят.гр.1"}, {0x45, "Подтв.взят.гр.5"}, {0x48, "Подтв.взят.гр.8"},
        {0x50, "Сбросить ППК "}, {0x60, "Квитанция"}, {0x61, "61 "}, {0x40, "40 "}, {0x49, "49 "},
        {0x00, "00 "}, {0xFF, "FF "}, {0x5C, "5C "},
    };
    for (const auto &C : Cases) {
        // Each code is checked twice. The kROVA bit and another panel number do not change a
        // command's text. Unknown codes show as two hex digits and one space.
        Check({"command", KavoFrame(5, kCmd, 300, C.Code), S(C.Text)});
        Check({"command panel 12", KavoFrame(256, kCmd | kROVA, 12, C.Code), S(C.Text)});
    }
}

TEST(Contents, VariableLengthCommands)
{
    // These are eight one-byte commands whose texts are joined in order, each with its trailing
    // space.
    const TBytes All = {0x01, 0x02, 0x03, 0x04, 0x13, 0x14, 0x30, 0x50};
    // For 0x5C..0x5F the second byte b gives the group b - 0x5B + 32 * (code - 0x5C). So 5C 7B is
    // 123 - 91 = 32 and 5F 7B is 123 + 5 = 128. b is not range-checked, so 5C 00 gives -91 and 5D
    // 3B gives 0. Data lengths 0 and 36 fall outside what commands accept.
    const TCase Cases[] = {
        {"61 50", VlnxFrame(1, kCmd, 1, {0x61, 0x50}), S("Клиент 1 Сброс ППК ")},
        {"62 7F", VlnxFrame(1, kCmd, 1, {0x62, 0x7F}), S("Клиент 2 ")},
        {"68 5E", VlnxFrame(1, kCmd, 400, {0x68, 0x5E}), S("Клиент 8 Опрос ППК ")},
        {"63 71 41", VlnxFrame(1, kCmd, 1, {0x63, 0x71, 0x41}), S("Клиент 3 Подтв.взят.гр.1 Подтв.взят.гр.1 ")},
        {"64 78", VlnxFrame(1, kCmd, 1, {0x64, 0x78}), S("Клиент 4 Подтв.взят.гр.8 ")},
        {"65 70 79", VlnxFrame(1, kCmd, 1, {0x65, 0x70, 0x79}), S("Клиент 5 79  ")},
        {"single codes", VlnxFrame(1, kCmd, 1, All),
         S("Ответ на рестарт PING Расконсерв. Законсерв. Включить ППК Отключить ППК Опрос ППК Сбросить ППК ")},
        {"20", VlnxFrame(1, kCmd, 1, {0x20}), S("Отписка ")},
        {"41 48", VlnxFrame(1, kCmd, 1, {0x41, 0x48}), S("Подтв.взят.гр.1 Подтв.взят.гр.8 ")},
        {"5C 5C", VlnxFrame(1, kCmd, 1, {0x5C, 0x5C}), S("Подтв.взят.гр.1 ")},
        {"5C 7B", VlnxFrame(1, kCmd, 1, {0x5C, 0x7B}), S("Подтв.взят.гр.32 ")},
        {"5D 7B", VlnxFrame(1, kCmd, 1, {0x5D, 0x7B}), S("Подтв.взят.гр.64 ")},
        {"5E 5C", VlnxFrame(1, kCmd, 1, {0x5E, 0x5C}), S("Подтв.взят.гр.65 ")},
        {"5F 7B", VlnxFrame(1, kCmd, 1, {0x5F, 0x7B}), S("Подтв.взят.гр.128 ")},
        {"5C 00", VlnxFrame(1, kCmd, 1, {0x5C, 0x00}), S("Подтв.взят.гр.-91 ")},
        {"5D 3B", VlnxFrame(1, kCmd, 1, {0x5D, 0x3B}), S("Подтв.взят.гр.0 ")},
        {"60", VlnxFrame(1, kCmd, 1, {0x60}), S("60  ")},
        {"00 FF 40 49", VlnxFrame(1, kCmd, 1, {0x00, 0xFF, 0x40, 0x49}), S("00  FF  40  49  ")},
        {"L=0", VlnxFrame(1, kCmd, 1, {}), kBadLength},
        {"L=36", VlnxFrame(1, kCmd, 1, TBytes(36, 0x02)), kBadLength},
    };
    for (const TCase &C : Cases)
        Check(C);

    // Two-byte codes in the last data position take the CRC byte as b.
    for (uint8_t Code : {0x5C, 0x5D, 0x5E, 0x5F}) {
        const TBytes F = VlnxFrame(1, kCmd, 1, {Code});
        // These are the same per-code offsets as in the table. They are applied to the CRC byte
        // that follows the single data byte.
        static const int Off[] = {-91, -59, -27, 5};
        Check({"last 5x", F, S("Подтв.взят.гр.") + QString::number(CrcOf(F) + Off[Code - 0x5C]) + " "});
    }

    // Commands are not cut: 35 items give 595 characters.
    const TBytes Many(35, 0x01);
    QString Long;
    for (int I = 0; I < 35; ++I)
        Long += S("Ответ на рестарт ");
    // This guards the test's own arithmetic of 35 items of 17 characters. The decoded text must
    // then match all 595 characters, unlike the event texts below, which are cut to 256.
    ASSERT_EQ(Long.size(), 595);
    Check({"35 items", VlnxFrame(1, kCmd, 1, Many), Long});
}

TEST(Contents, PLXEvents)
{
    struct {
        uint8_t Code;
        const char *Text;
    } const Cases[] = {
        {0x40, "Неиспр.шл.1 "}, {0x47, "Неиспр.шл.8 "}, {0x48, "Обрыв шл.1 "}, {0x4F, "Обрыв шл.8 "},
        {0x50, "КЗ шл.1 "}, {0x57, "КЗ шл.8 "}, {0x58, "Норма шл.1 "}, {0x5F, "Норма шл.8 "},
        {0x60, "Контроль связи"}, {0x68, "Отключение 220 В"}, {0x69, "Включение 220 В"},
        {0x6A, "Аккумулятор в норме"}, {0x6B, "Аккумулятор разряжен"}, {0x6C, "Открыта дверца ППК"},
        {0x6D, "Закрыта дверца ППК"}, {0x70, "Снятие гр.1"}, {0x71, "Снятие гр.2"}, {0x78, "Взятие гр.1"},
        {0x79, "Взятие гр.2"}, {0x72, "72  "}, {0x61, "61  "}, {0x00, "00  "}, {0x3F, "3F  "}, {0xFF, "FF  "},
    };
    for (const auto &C : Cases) {
        // Both kPLX and 0x0C decode as PLX, and the panel number does not matter. Unknown codes
        // show with two trailing spaces here, one more than in commands.
        Check({"plx", KavoFrame(5, kPLX, 7, C.Code), S(C.Text)});
        Check({"plx 0C", KavoFrame(5, 0x0C, 7, C.Code), S(C.Text)});
        Check({"plx panel 400", KavoFrame(5, kPLX, 400, C.Code), S(C.Text)});
        // A poll answer, whatever the data byte.
        Check({"plx poll", KavoFrame(5, kPLX | kPoll, 7, C.Code), S("Ответ на опрос")});
        // 0x8C is kPLX, kROVA and kPoll together, and it still gives a poll answer.
        Check({"plx 8C poll", KavoFrame(5, 0x8C, 300, C.Code), S("Ответ на опрос")});
    }
    // A variable-length telegram of a PLX panel.
    Check({"plx nx", VlnxFrame(5, kPLX, 7, {0x40}), S("Нарушение формата телеграммы")});
    Check({"plx nx poll", VlnxFrame(5, kPLX | kPoll, 300, {0x40, 0x41}), S("Нарушение формата телеграммы")});
}

TEST(Contents, SixByteEventsOfOtherPanelsAndHexDump)
{
    // For the Lorin6, kROVA and 0x88 flags, six-byte events decode only code 0x60. Any other code
    // dumps all six bytes, CRC included, each as two hex digits and a space.
    for (uint8_t Flags : {kLorin6, kROVA, uint8_t(0x88)}) {
        Check({"link check", KavoFrame(1, Flags, 1, 0x60), S("Контроль связи")});
        Check({"link check 512", KavoFrame(1, Flags, 512, 0x60), S("Контроль связи")});
        const TBytes F = KavoFrame(2, Flags, 6, 0x61);
        QString Dump;
        for (uint8_t B : F)
            Dump += QString::asprintf("%02X ", B);
        Check({"hex dump", F, Dump});
    }
    // The example of the hex dump: F9 01 00 05 7E and its CRC.
    const TBytes F = KavoFrame(2, 0x00, 6, 0x7E);
    // This confirms that the helper's CRC byte equals Crc8 over the first five bytes.
    ASSERT_EQ(F[5], Crc8(F.data(), 5));
    Check({"hex dump example", F, QString::asprintf("F9 01 00 05 7E %02X ", F[5])});
    // Another start byte (only in a stored telegram): hex dump for events and
    // commands alike.
    for (uint8_t Flags : {kLorin6, kCmd, kPLX}) {
        // The frame is built with WithCrc to set the start byte 0xF7 directly. MakeKavo accepts
        // it, and even command and PLX flags then give a dump.
        const TBytes G = WithCrc({0xF7, 0x00, Flags, 0x00, 0x60});
        QString Dump;
        for (uint8_t B : G)
            Dump += QString::asprintf("%02X ", B);
        Check({"start F7", G, Dump});
    }
}

TEST(Contents, Lorin6Events)
{
    // In Lorin6, 0x02 takes b as number b - 0x27: 0x28 gives 1, 0x30 gives 9 and 0x3F gives 24,
    // while b outside 0x28..0x3F dumps both bytes. 0x18..0x1F name client 1..8 followed by a state
    // byte 0x68..0x6B. 0x20..0x27 do the same with the Отв: prefix, which 0x01 puts before the
    // next item. The L=50 case is 450 characters cut to 256.
    const TCase Cases[] = {
        {"01 78 40", VlnxFrame(1, kLorin6, 1, {0x01, 0x78, 0x40}), S("Отв:Взят.гр.1 Неиспр.шл.1 ")},
        {"02 30", VlnxFrame(1, kLorin6, 1, {0x02, 0x30}), S("ХО 9 ")},
        {"02 28 02 3F", VlnxFrame(1, kLorin6, 1, {0x02, 0x28, 0x02, 0x3F}), S("ХО 1 ХО 24 ")},
        {"02 50", VlnxFrame(1, kLorin6, 1, {0x02, 0x50}), S("02 50 ")},
        {"02 27 02 40", VlnxFrame(1, kLorin6, 1, {0x02, 0x27, 0x02, 0x40}), S("02 27 02 40 ")},
        {"18 69", VlnxFrame(1, kLorin6, 1, {0x18, 0x69}), S("Клиент 1 Нет связи ")},
        {"1F 68", VlnxFrame(1, kLorin6, 1, {0x1F, 0x68}), S("Клиент 8 Связь восст. ")},
        {"20 6A", VlnxFrame(1, kLorin6, 1, {0x20, 0x6A}), S("Отв:Клиент 1 Неиспр.интерф.485 ")},
        {"27 6B", VlnxFrame(1, kLorin6, 1, {0x27, 0x6B}), S("Отв:Клиент 8 Саботаж ")},
        {"19 00", VlnxFrame(1, kLorin6, 1, {0x19, 0x00}), S("Клиент 2 00 ")},
        {"clients", VlnxFrame(1, kLorin6, 1, {0x08, 0x0F, 0x10, 0x17}),
         S("Клиент 1 Клиент 8 Отв:Клиент 1 Отв:Клиент 8 ")},
        {"loops", VlnxFrame(1, kLorin6, 1, {0x40, 0x47, 0x48, 0x4F, 0x50, 0x57, 0x58, 0x5F}),
         S("Неиспр.шл.1 Неиспр.шл.8 Обр.шл.1 Обр.шл.8 КЗ шл.1 КЗ шл.8 Нор.шл.1 Нор.шл.8 ")},
        {"power and door", VlnxFrame(1, kLorin6, 1, {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D}),
         S("Откл.220 Вкл.220 Акк.нор. Акк.разр. Откр.дв. Закр.дв. ")},
        {"groups", VlnxFrame(1, kLorin6, 1, {0x70, 0x77, 0x78, 0x7F}), S("Снят.гр.1 Снят.гр.8 Взят.гр.1 Взят.гр.8 ")},
        {"unknown", VlnxFrame(1, kLorin6, 1, {0x00, 0x03, 0x07, 0x28, 0x3F, 0x60, 0x67, 0x6E, 0x6F, 0x80, 0xFF}),
         S("00 03 07 28 3F 60 67 6E 6F 80 FF ")},
        {"panel 400", VlnxFrame(3, kLorin6, 400, {0x78}), S("Взят.гр.1 ")},
        {"flags 88", VlnxFrame(3, 0x88, 512, {0x01, 0x70}), S("Отв:Снят.гр.1 ")},
        {"L=0", VlnxFrame(1, kLorin6, 1, {}), kBadLength},
        {"L=51", VlnxFrame(1, kLorin6, 1, TBytes(51, 0x01)), kBadLength},
        {"L=50", VlnxFrame(1, kLorin6, 1, TBytes(50, 0x68)), QString(S("Откл.220 ")).repeated(50).left(256)},
    };
    for (const TCase &C : Cases)
        Check(C);
    // The cut: 500 characters of items become the first 256.
    const QString Full = S("Акк.разр. ").repeated(50);
    ASSERT_EQ(Full.size(), 500);
    Check({"cut", VlnxFrame(1, kLorin6, 1, TBytes(50, 0x6B)), Full.left(256)});
    // A text of exactly 256 characters or fewer stays whole.
    Check({"no cut", VlnxFrame(1, kLorin6, 1, TBytes(25, 0x6B)), S("Акк.разр. ").repeated(25)});
    // Two-byte item at the end takes the CRC byte.
    const TBytes F = VlnxFrame(1, kLorin6, 1, {0x18});
    // The CRC is whatever the helper computes, so the expected text is chosen as the decoder must
    // choose it. A state name is used for 0x68..0x6B, and otherwise b is shown in hex.
    const uint8_t B = CrcOf(F);
    const char *const States[] = {"Связь восст. ", "Нет связи ", "Неиспр.интерф.485 ", "Саботаж "};
    Check({"last 18", F, S("Клиент 1 ") + (B >= 0x68 && B <= 0x6B ? S(States[B - 0x68]) : QString::asprintf("%02X ", B))});
}

TEST(Contents, ROVAEvents)
{
    // ROVA codes 0x40..0x7F come in blocks of eight sharing one text. Within a block, odd codes
    // add the Отв: prefix, and each pair of codes adds 32 to the number b - 0x0F. So 0x46 0x2F
    // gives 96 + 47 - 15 = 128, and 0x7A 0xFF gives 32 + 255 - 15 = 272. A b below 0x10 goes
    // negative. Adapter codes 0x30..0x3E use the same b - 0x0F, and only 0x53 uses the longer
    // loop-break text.
    const TCase Cases[] = {
        {"42 10", VlnxFrame(1, kROVA, 1, {0x42, 0x10}), S("Взят.гр.33 ")},
        {"53 10", VlnxFrame(1, kROVA, 1, {0x53, 0x10}), S("Отв:Обрыв шл.33 ")},
        {"09 2F", VlnxFrame(1, kROVA, 1, {0x09, 0x2F}), S(" ХО под принужд.32 ")},
        {"3F 12", VlnxFrame(1, kROVA, 1, {0x3F, 0x12}), S("Выв. из консерв. ")},
        {"80", VlnxFrame(1, kROVA, 1, {0x80}), S("80  ")},
        {"panel 300", VlnxFrame(1, kROVA, 300, {0x42, 0x10}), S("Взят.гр.33 ")},
        {"blocks", VlnxFrame(1, kROVA, 1, {0x40, 0x10, 0x41, 0x2F, 0x44, 0x10, 0x46, 0x2F, 0x47, 0x10}),
         S("Взят.гр.1 Отв:Взят.гр.32 Взят.гр.65 Взят.гр.128 Отв:Взят.гр.97 ")},
        {"pairs", VlnxFrame(1, kROVA, 1, {0x08, 0x10, 0x48, 0x10, 0x49, 0x10, 0x50, 0x10, 0x51, 0x10, 0x55, 0x10,
                                         0x58, 0x11, 0x59, 0x11, 0x70, 0x10, 0x71, 0x10, 0x78, 0x10, 0x7F, 0x10}),
         S(" ХО 1 Снят.гр.1 Отв:Снят.гр.1 Обр.шл.1 Отв:Обр.шл.1 Отв:Обр.шл.65 Нор.шл.2 Отв:Нор.шл.2 КЗ шл.1 "
           "Отв:КЗ шл.1 Неиспр.шл.1 Отв:Неиспр.шл.97 ")},
        {"53 block", VlnxFrame(1, kROVA, 1, {0x52, 0x10, 0x53, 0x2F, 0x57, 0x2F}),
         S("Обр.шл.33 Отв:Обрыв шл.64 Отв:Обр.шл.128 ")},
        {"b below 10", VlnxFrame(1, kROVA, 1, {0x40, 0x00, 0x7A, 0xFF}), S("Взят.гр.-15 Неиспр.шл.272 ")},
        {"adapters 1",
         VlnxFrame(1, kROVA, 1, {0x30, 0x10, 0x31, 0x11, 0x32, 0x12, 0x33, 0x13, 0x34, 0x14, 0x35, 0x15, 0x36, 0x16,
                                 0x37, 0x17}),
         S("Взл.адап.1 Отв:Взл.адап.2 Зак.крыш.адап.3 Отв:Зак.крыш.адап.4 Нет связи с адап.5 "
           "Отв:Нет связи с адап.6 Восст.связи с адап.7 Отв:Восст.связи с адап.8 ")},
        {"adapters 2",
         VlnxFrame(1, kROVA, 1, {0x38, 0x10, 0x39, 0x11, 0x3A, 0x12, 0x3B, 0x13, 0x3C, 0x14, 0x3D, 0x20, 0x3E, 0x00}),
         S("Авария пит.адап.1 Отв:Авария пит.адап.2 Нор.пит.адап.3 Отв:Нор.пит.адап.4 Саботаж адап.5 "
           "Версия МП №17 Ошиб.обращ.к адап.-15 ")},
        {"3F codes",
         VlnxFrame(1, kROVA, 1, {0x3F, 0x10, 0x3F, 0x11, 0x3F, 0x12, 0x3F, 0x13, 0x3F, 0x14, 0x3F, 0x15, 0x3F, 0x16,
                                 0x3F, 0x17}),
         S("Рестарт PING Выв. из консерв. Реж.консерв. Перев. в прогр. Включен Отключен 17 ")},
        {"single", VlnxFrame(1, kROVA, 1, {0x01, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D}),
         S("Отв:Откл.220 Вкл.220 Акк.нор. Акк.разр. Откр.дв. Закр.дв. ")},
        {"unknown", VlnxFrame(1, kROVA, 1, {0x00, 0x02, 0x07, 0x10, 0x2F, 0x60, 0x67, 0x6E, 0x6F, 0xFF}),
         S("00  02  07  10  2F  60  67  6E  6F  FF  ")},
        {"L=0", VlnxFrame(1, kROVA, 1, {}), kBadLength},
        {"L=51", VlnxFrame(1, kROVA, 1, TBytes(51, 0x01)), kBadLength},
    };
    for (const TCase &C : Cases)
        Check(C);
    // Cut to 256: 25 items " ХО под принужд.1 " of 18 characters.
    TBytes Data;
    for (int I = 0; I < 25; ++I) {
        Data.push_back(0x09);
        Data.push_back(0x10);
    }
    Check({"cut", VlnxFrame(1, kROVA, 1, Data), S(" ХО под принужд.1 ").repeated(25).left(256)});
    // Two-byte item at the end takes the CRC byte.
    const TBytes F = VlnxFrame(1, kROVA, 1, {0x40});
    // This applies the b - 0x0F rule with the CRC byte as b.
    Check({"last 40", F, S("Взят.гр.") + QString::number(CrcOf(F) - 15) + " "});
}

TEST(Contents, DecodersStayInsideTheTelegram)
{
    // Six stored bytes under start byte F8 whose length byte claims more:
    // a valid six-byte telegram (its own rule), but the variable-length
    // decoders must not follow the length byte.
    for (uint8_t Flags : {kCmd, kLorin6, kROVA}) {
        for (uint8_t L : {1, 3, 35, 50, 255}) {
            // Each flag byte and claimed length, including lengths that would fit a
            // variable-length telegram, gives the length text from the six stored bytes.
            const TBytes F = WithCrc({0xF8, 0x00, Flags, 0x00, L});
            auto T = MakeKavo(F);
            ASSERT_FALSE(T->HasError());
            EXPECT_EQ(T->GetContents(), kBadLength) << int(Flags) << " " << int(L);
        }
    }
    // A variable-length telegram cut short (length error), asked directly.
    const TBytes Full = VlnxFrame(1, kLorin6, 1, {0x18, 0x69, 0x40});
    // Dropping the last data byte and the CRC leaves fewer bytes than the length byte claims.
    const TBytes Cut(Full.begin(), Full.end() - 2);
    auto T = MakeVlnx(Cut);
    EXPECT_TRUE(T->HasError());
    EXPECT_EQ(T->Lorin6EventText(), kBadLength);
    EXPECT_EQ(T->ROVAEventText(), kBadLength);
    EXPECT_EQ(T->CommandsText(), kBadLength);
    // More bytes than the length byte claims: only the claimed data is read.
    TBytes Longer = VlnxFrame(1, kLorin6, 1, {0x40});
    Longer.push_back(0x41);
    auto U = MakeVlnx(Longer);
    EXPECT_TRUE(U->HasError());
    EXPECT_EQ(U->Lorin6EventText(), S("Неиспр.шл.1 "));
}
