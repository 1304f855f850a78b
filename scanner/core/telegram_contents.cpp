// Contents texts of telegrams: the command decoder and the event decoders of
// the three panel types. Every decoder reads only bytes the telegram holds: a
// length byte that claims more data than there is gives the length message.
#include "scanner/core/telegram.h"
#include <algorithm>
#include <charconv>
#include <iterator>

namespace {
const QString kBadLength = QStringLiteral("Неправильная длина пакета");
// Longest event text shown; longer ones are cut.
constexpr qsizetype kMaxEventText = 256;
// Room that the text of a list of items is given at first, per item; a
// longer one grows as needed.
constexpr qsizetype kItemRoom = 16;
// Longest data part of a variable-length command and event.
constexpr int kMaxCommandData = 35;
constexpr int kMaxEventData = 50;

// The item decoders append their text to the text of the whole list, so
// that an item makes no string of its own.

// "%2.2X " plus one more blank: an unknown code inside a list of items.
void AppendHexItem(QString &R, uint8_t V)
{
    R += HexByteText(V);
    R += u' ';
}

// Text, N in decimal (as QString::number writes it) and a blank.
void AppendNumbered(QString &R, QStringView Text, int N)
{
    char Digits[12];
    const std::to_chars_result End = std::to_chars(Digits, Digits + sizeof Digits, N);
    R += Text;
    R += QLatin1String(Digits, End.ptr - Digits);
    R += u' ';
}

// The whole text of an event that is one such item.
QString HexItem(uint8_t V)
{
    QString R;
    AppendHexItem(R, V);
    return R;
}

QString Numbered(QStringView Text, int N)
{
    QString R;
    AppendNumbered(R, Text, N);
    return R;
}

// Whole text of a six-byte command; also the items 01-04, 13, 14, 30, 50 of
// a variable-length command.
QString SixByteCommand(uint8_t Code)
{
    switch (Code) {
    case 0x01: return QStringLiteral("Ответ на рестарт ");
    case 0x02: return QStringLiteral("PING ");
    case 0x03: return QStringLiteral("Расконсерв. ");
    case 0x04: return QStringLiteral("Законсерв. ");
    case 0x13: return QStringLiteral("Включить ППК ");
    case 0x14: return QStringLiteral("Отключить ППК ");
    case 0x20: return QStringLiteral("Отписать ППК ");
    case 0x30: return QStringLiteral("Опрос ППК ");
    case 0x50: return QStringLiteral("Сбросить ППК ");
    case 0x60: return QStringLiteral("Квитанция");
    default: break;
    }
    if (Code >= 0x41 && Code <= 0x48)
        return QStringLiteral("Подтв.взят.гр.") + QString::number(Code - 0x40);
    return HexByteText(Code);
}

// Panel-side texts shared by the Lorin6 and ROVA events (codes 68-6D).
QString PowerDoorItem(uint8_t Code)
{
    switch (Code) {
    case 0x68: return QStringLiteral("Откл.220 ");
    case 0x69: return QStringLiteral("Вкл.220 ");
    case 0x6A: return QStringLiteral("Акк.нор. ");
    case 0x6B: return QStringLiteral("Акк.разр. ");
    case 0x6C: return QStringLiteral("Откр.дв. ");
    case 0x6D: return QStringLiteral("Закр.дв. ");
    default: return QString();
    }
}

QString ClientState(uint8_t B)
{
    switch (B) {
    case 0x68: return QStringLiteral("Связь восст. ");
    case 0x69: return QStringLiteral("Нет связи ");
    case 0x6A: return QStringLiteral("Неиспр.интерф.485 ");
    case 0x6B: return QStringLiteral("Саботаж ");
    default: return HexByteText(B);
    }
}

// Appends one item of a Lorin6 event; Used is set to the bytes it took (1 or
// 2). B is the byte after the code (the CRC byte after the last data byte).
void AppendLorin6Item(QString &R, uint8_t Code, uint8_t B, int &Used)
{
    Used = 1;
    if (Code == 0x01) {
        R += QStringLiteral("Отв:");
    } else if (Code == 0x02) {
        Used = 2;
        if (B >= 0x28 && B <= 0x3F) {
            AppendNumbered(R, u"ХО ", B - 0x27);
        } else {
            R += QStringLiteral("02 ");
            R += HexByteText(B);
        }
    } else if (Code >= 0x08 && Code <= 0x0F) {
        AppendNumbered(R, u"Клиент ", Code - 7);
    } else if (Code >= 0x10 && Code <= 0x17) {
        AppendNumbered(R, u"Отв:Клиент ", Code - 15);
    } else if (Code >= 0x18 && Code <= 0x1F) {
        Used = 2;
        AppendNumbered(R, u"Клиент ", Code - 23);
        R += ClientState(B);
    } else if (Code >= 0x20 && Code <= 0x27) {
        Used = 2;
        AppendNumbered(R, u"Отв:Клиент ", Code - 31);
        R += ClientState(B);
    } else if (Code >= 0x40 && Code <= 0x47) {
        AppendNumbered(R, u"Неиспр.шл.", Code - 63);
    } else if (Code >= 0x48 && Code <= 0x4F) {
        AppendNumbered(R, u"Обр.шл.", Code - 71);
    } else if (Code >= 0x50 && Code <= 0x57) {
        AppendNumbered(R, u"КЗ шл.", Code - 79);
    } else if (Code >= 0x58 && Code <= 0x5F) {
        AppendNumbered(R, u"Нор.шл.", Code - 87);
    } else if (Code >= 0x68 && Code <= 0x6D) {
        R += PowerDoorItem(Code);
    } else if (Code >= 0x70 && Code <= 0x77) {
        AppendNumbered(R, u"Снят.гр.", Code - 111);
    } else if (Code >= 0x78 && Code <= 0x7F) {
        AppendNumbered(R, u"Взят.гр.", Code - 119);
    } else {
        R += HexByteText(Code);
    }
}

// Pair texts of a ROVA event: the even code of a pair gives the first text,
// the odd one the second.
struct TRovaPair {
    uint8_t Base;
    const char16_t *First;
    const char16_t *Second;
};
const TRovaPair kRovaPairs[] = {
    {0x08, u" ХО ", u" ХО под принужд."},
    {0x40, u"Взят.гр.", u"Отв:Взят.гр."},
    {0x48, u"Снят.гр.", u"Отв:Снят.гр."},
    {0x50, u"Обр.шл.", u"Отв:Обр.шл."},
    {0x58, u"Нор.шл.", u"Отв:Нор.шл."},
    {0x70, u"КЗ шл.", u"Отв:КЗ шл."},
    {0x78, u"Неиспр.шл.", u"Отв:Неиспр.шл."},
};

const char16_t *const kRovaAdapter[] = {
    u"Взл.адап.",           // 30
    u"Отв:Взл.адап.",       // 31
    u"Зак.крыш.адап.",      // 32
    u"Отв:Зак.крыш.адап.",  // 33
    u"Нет связи с адап.",   // 34
    u"Отв:Нет связи с адап.", // 35
    u"Восст.связи с адап.", // 36
    u"Отв:Восст.связи с адап.", // 37
    u"Авария пит.адап.",    // 38
    u"Отв:Авария пит.адап.", // 39
    u"Нор.пит.адап.",       // 3A
    u"Отв:Нор.пит.адап.",   // 3B
    u"Саботаж адап.",       // 3C
    u"Версия МП №",         // 3D
    u"Ошиб.обращ.к адап.",  // 3E
};
static_assert(std::size(kRovaAdapter) == 0x3F - 0x30);

QString RovaSubCode(uint8_t B)
{
    switch (B) {
    case 0x10: return QStringLiteral("Рестарт ");
    case 0x11: return QStringLiteral("PING ");
    case 0x12: return QStringLiteral("Выв. из консерв. ");
    case 0x13: return QStringLiteral("Реж.консерв. ");
    case 0x14: return QStringLiteral("Перев. в прогр. ");
    case 0x15: return QStringLiteral("Включен ");
    case 0x16: return QStringLiteral("Отключен ");
    default: return HexByteText(B);
    }
}

// Appends one item of a ROVA event, as AppendLorin6Item.
void AppendRovaItem(QString &R, uint8_t Code, uint8_t B, int &Used)
{
    Used = 2;
    for (const TRovaPair &P : kRovaPairs) {
        if (Code >= P.Base && Code < P.Base + 8) {
            // Four blocks of 32 items: b = 10h..2Fh gives 1-32, 33-64, ...
            static const int kOffset[4] = {-15, 17, 49, 81};
            const int Off = Code - P.Base;
            const int N = B + kOffset[Off >> 1];
            const QStringView Text = Code == 0x53 ? QStringView(u"Отв:Обрыв шл.")
                                                  : QStringView((Off & 1) ? P.Second : P.First);
            AppendNumbered(R, Text, N);
            return;
        }
    }
    if (Code >= 0x30 && Code <= 0x3E) {
        AppendNumbered(R, kRovaAdapter[Code - 0x30], B - 15);
        return;
    }
    if (Code == 0x3F) {
        R += RovaSubCode(B);
        return;
    }
    Used = 1;
    if (Code == 0x01)
        R += QStringLiteral("Отв:");
    else if (Code >= 0x68 && Code <= 0x6D)
        R += PowerDoorItem(Code);
    else
        AppendHexItem(R, Code);
}
} // namespace

QString TTelegram::ContentsText() const
{
    if (FCount == 0)
        return QString();
    return GetDirection() != 0 ? CommandsText() : EventsText();
}

QString TTelegram::CommandsText() const
{
    if (FCount == 0)
        return QString();
    switch (Byte(0)) {
    case 0xF9:
        return FCount > 4 ? SixByteCommand(Byte(4)) : HexDump();
    case 0xF8:
        return VariableCommandsText();
    default:
        return HexDump();
    }
}

QString TTelegram::VariableCommandsText() const
{
    if (FCount < 5)
        return kBadLength;
    const int L = Byte(4);
    // The data and the CRC byte after them must lie inside the telegram.
    if (L == 0 || L > kMaxCommandData || L + 6 > FCount)
        return kBadLength;
    QString R;
    const int Last = L + 4;
    int I = 5;
    while (I <= Last) {
        const uint8_t Code = Byte(I);
        // A two-byte item in the last data position takes the CRC byte.
        const uint8_t B = Byte(I + 1);
        int Used = 1;
        switch (Code) {
        case 0x01: case 0x02: case 0x03: case 0x04:
        case 0x13: case 0x14: case 0x30: case 0x50:
            R += SixByteCommand(Code);
            break;
        case 0x20:
            R += QStringLiteral("Отписка ");
            break;
        case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
            static const int kOffset[4] = {-91, -59, -27, 5};
            AppendNumbered(R, u"Подтв.взят.гр.", B + kOffset[Code - 0x5C]);
            Used = 2;
            break;
        }
        default:
            if (Code >= 0x41 && Code <= 0x48) {
                AppendNumbered(R, u"Подтв.взят.гр.", Code - 0x40);
            } else if (Code >= 0x61 && Code <= 0x68) {
                AppendNumbered(R, u"Клиент ", Code - 0x60);
                if (B == 0x50)
                    R += QStringLiteral("Сброс ППК ");
                else if (B == 0x5E)
                    R += QStringLiteral("Опрос ППК ");
                else if (B >= 0x71 && B <= 0x78)
                    AppendNumbered(R, u"Подтв.взят.гр.", B - 0x70);
                Used = 2;
            } else {
                AppendHexItem(R, Code);
            }
            break;
        }
        I += Used;
    }
    return R;
}

QString TTelegram::EventsText() const
{
    if (FCount == 0)
        return QString();
    const QString Type = GetDeviceType();
    switch (Byte(0)) {
    case 0xF9:
        if (FCount < 5)
            return HexDump();
        if (Type == u"PLX")
            return PLXEventText();
        if (Byte(4) == 0x60)
            return QStringLiteral("Контроль связи");
        return HexDump();
    case 0xF8:
        if (Type == u"PLX")
            return QStringLiteral("Нарушение формата телеграммы");
        if (Type == u"Lorin6")
            return Lorin6EventText();
        if (Type == u"ROVA")
            return ROVAEventText();
        return HexDump();
    default:
        return HexDump();
    }
}

QString TTelegram::PLXEventText() const
{
    if (FCount < 5)
        return HexDump();
    if (Byte(2) & 0x80)
        return QStringLiteral("Ответ на опрос");
    const uint8_t Code = Byte(4);
    if (Code >= 0x40 && Code <= 0x47)
        return Numbered(u"Неиспр.шл.", Code - 0x3F);
    if (Code >= 0x48 && Code <= 0x4F)
        return Numbered(u"Обрыв шл.", Code - 0x47);
    if (Code >= 0x50 && Code <= 0x57)
        return Numbered(u"КЗ шл.", Code - 0x4F);
    if (Code >= 0x58 && Code <= 0x5F)
        return Numbered(u"Норма шл.", Code - 0x57);
    switch (Code) {
    case 0x60: return QStringLiteral("Контроль связи");
    case 0x68: return QStringLiteral("Отключение 220 В");
    case 0x69: return QStringLiteral("Включение 220 В");
    case 0x6A: return QStringLiteral("Аккумулятор в норме");
    case 0x6B: return QStringLiteral("Аккумулятор разряжен");
    case 0x6C: return QStringLiteral("Открыта дверца ППК");
    case 0x6D: return QStringLiteral("Закрыта дверца ППК");
    case 0x70: return QStringLiteral("Снятие гр.1");
    case 0x71: return QStringLiteral("Снятие гр.2");
    case 0x78: return QStringLiteral("Взятие гр.1");
    case 0x79: return QStringLiteral("Взятие гр.2");
    default: return HexItem(Code);
    }
}

QString TTelegram::Lorin6EventText() const
{
    return ItemsText(false);
}

QString TTelegram::ROVAEventText() const
{
    return ItemsText(true);
}

QString TTelegram::ItemsText(bool Rova) const
{
    if (FCount < 5)
        return kBadLength;
    const int L = Byte(4);
    if (L == 0 || L > kMaxEventData || L + 6 > FCount)
        return kBadLength;
    QString R;
    R.reserve(std::min(L * kItemRoom, kMaxEventText + kItemRoom));
    const int Last = L + 4;
    int I = 5;
    while (I <= Last) {
        int Used = 1;
        const uint8_t Code = Byte(I);
        const uint8_t B = Byte(I + 1);
        if (Rova)
            AppendRovaItem(R, Code, B, Used);
        else
            AppendLorin6Item(R, Code, B, Used);
        I += Used;
    }
    if (R.size() > kMaxEventText)
        R.truncate(kMaxEventText);
    return R;
}
