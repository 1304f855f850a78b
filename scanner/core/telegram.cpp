#include "scanner/core/telegram.h"
#include "common/crc.h"
#include "common/exceptions.h"
#include <QDateTime>
#include <cstring>
#include <limits>

namespace {
const QString kBadLength = QStringLiteral("Неправильная длина пакета");
const QString kBadCrc = QStringLiteral("Ошибка контрольной суммы пакета");

// Now as a TDateTime, as DateTimeFromQt(QDateTime::currentDateTime()) gives
// it. The local date and time of day are looked up once per second (a lookup
// asks the system for the time zone, which costs more than a whole telegram);
// zone offsets change on whole seconds, so within a second only the
// milliseconds move.
TDateTime NowDateTime()
{
    constexpr qint64 kMsPerDay = 86400000;
    thread_local qint64 CachedSecond = std::numeric_limits<qint64>::min();
    thread_local qint64 CachedDays = 0;
    thread_local qint64 CachedMsOfDay = 0;
    const qint64 Ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 Second = Ms >= 0 ? Ms / 1000 : (Ms - 999) / 1000;
    if (Second != CachedSecond) {
        const QDateTime L = QDateTime::fromMSecsSinceEpoch(Second * 1000).toLocalTime();
        CachedDays = QDate(1899, 12, 30).daysTo(L.date());
        CachedMsOfDay = L.time().msecsSinceStartOfDay();
        CachedSecond = Second;
    }
    // A clock before 1900 counts the fraction the other way.
    if (CachedDays < 0)
        return DateTimeFromQt(QDateTime::fromMSecsSinceEpoch(Ms));
    return double(CachedDays) + double(CachedMsOfDay + (Ms - Second * 1000)) / kMsPerDay;
}

} // namespace

namespace {
struct THexByteTexts {
    QString Texts[256];
    THexByteTexts()
    {
        static const char Digits[] = "0123456789ABCDEF";
        for (int B = 0; B < 256; ++B) {
            const QChar C[3] = {QChar(Digits[B >> 4]), QChar(Digits[B & 15]), QChar(u' ')};
            Texts[B] = QString(C, 3);
        }
    }
};

// Made when the program starts (a QString needs no application object), so
// a lookup needs no first-use check; nothing asks for it before.
const THexByteTexts HexByteTexts;
} // namespace

const QString &HexByteText(uint8_t V)
{
    return HexByteTexts.Texts[V];
}

TTelegram::TTelegram() : FTime(NowDateTime()) {}

TTelegram::~TTelegram() = default;

void TTelegram::InitSamples(const TScanSample *Samples, int32_t Count)
{
    if (Count > kMaxTelegramSamples)
        throw ERangeError();
    // A count below 1 is refused by the buffer itself (2 * 0 bytes cannot be
    // allocated; a negative size is a range error).
    auto Buf = std::make_unique<TMemBuffer>(Count < 0 ? -1 : 2 * Count);
    std::memcpy(Buf->Memory(), Samples, size_t(Count) * sizeof(TScanSample));
    FSamples = std::move(Buf);
    FSampleBytes = FSamples->Memory();
    FCount = Count;
}

void TTelegram::SetError(const QString &Text)
{
    FHasError = true;
    FErrorText = Text;
}

void TTelegram::Validate() {}

// The byte accessors are asked for every byte a view shows: one unsigned
// comparison tests both ends of the range (FCount is never negative).
uint8_t TTelegram::GetData(int32_t I) const
{
    if (uint32_t(I) >= uint32_t(FCount))
        throw Exception(QStringLiteral("TTelegram.GetData: Invalid index"));
    return FSampleBytes[2 * I];
}

uint8_t TTelegram::GetValid(int32_t I) const
{
    if (uint32_t(I) >= uint32_t(FCount))
        throw Exception(QStringLiteral("TTelegram.GetValid: Invalid index"));
    return FSampleBytes[2 * I + 1];
}

TScanSample TTelegram::GetScanSample(int32_t I) const
{
    if (uint32_t(I) >= uint32_t(FCount))
        throw Exception(QStringLiteral("TTelegram.GetScanSample: Invalid index"));
    return TScanSample{Byte(I), FSampleBytes[2 * I + 1]};
}

QString TTelegram::GetMasterText() const
{
    const int32_t M = GetMaster();
    return M < 0 ? QString() : QString::number(M);
}

QString TTelegram::GetClientText() const
{
    const int32_t C = GetClient();
    return C < 0 ? QString() : QString::number(C);
}

QString TTelegram::GetDeviceType() const
{
    if (GetClient() < 0 || GetDirection() != 0)
        return QString();
    // GetClient >= 0 means bytes 2 and 3 are held.
    const uint8_t F = Byte(2);
    if ((F & 0x8C) == 0x08)
        return QStringLiteral("ROVA");
    if (F & 0x04)
        return QStringLiteral("PLX");
    return QStringLiteral("Lorin6");
}

QString TTelegram::GetContents() const
{
    if (FHasError)
        return FErrorText + u' ';
    return ContentsText();
}

// Copies of the shared texts: no string is made per byte.
QString TTelegram::GetDataText(int32_t I) const
{
    return HexByteText(GetData(I));
}

QString TTelegram::GetValidText(int32_t I) const
{
    return HexByteText(GetValid(I));
}

QString TTelegram::GetFieldName(int32_t) const
{
    throw Exception(QStringLiteral("Abstract Error"));
}

int32_t TTelegram::GetMaster() const
{
    return -1;
}

int32_t TTelegram::GetClient() const
{
    return -1;
}

int32_t TTelegram::GetDirection() const
{
    return -1;
}

QString TTelegram::GetTypeName() const
{
    return QString();
}

QString TTelegram::GetDirectionText() const
{
    return GetDirection() < 0 ? QString() : QStringLiteral("..->..");
}

QString TTelegram::HexDump() const
{
    static const char16_t Digits[] = u"0123456789ABCDEF";
    QString R(3 * qsizetype(FCount), Qt::Uninitialized);
    char16_t *P = reinterpret_cast<char16_t *>(R.data());
    const uint8_t *B = FSampleBytes;
    for (int32_t I = 0; I < FCount; ++I, B += 2) {
        *P++ = Digits[*B >> 4];
        *P++ = Digits[*B & 15];
        *P++ = u' ';
    }
    return R;
}

int32_t TTelegram::FrameMaster() const
{
    return FCount > 1 ? Byte(1) + 1 : -1;
}

int32_t TTelegram::FrameClient() const
{
    return FCount > 3 ? Byte(3) + 256 * (Byte(2) & 1) + 1 : -1;
}

int32_t TTelegram::FrameDirection() const
{
    return FCount > 2 ? (Byte(2) >> 4) & 1 : -1;
}

QString TTelegram::FrameDirectionText() const
{
    const int32_t D = FrameDirection();
    if (D < 0)
        return QString();
    return D != 0 ? QStringLiteral(" ---->") : QStringLiteral(" <----");
}

void TTelegram::ValidateFrame(bool LengthOk)
{
    if (!LengthOk) {
        SetError(kBadLength);
        return;
    }
    uint8_t Crc = 0;
    for (int32_t I = 0; I < FCount; ++I)
        Crc = Crc8Step(Crc, Byte(I));
    if (Crc != 0)
        SetError(kBadCrc);
}

// --- status line ---

std::unique_ptr<TMessageTlg> TMessageTlg::CreateMessage(const QString &Text)
{
    std::unique_ptr<TMessageTlg> R(new TMessageTlg());
    R->SetError(Text);
    return R;
}

// --- variable-length frame ---

std::unique_ptr<TVLNXTlg> TVLNXTlg::CreateFromSamples(const TScanSample *Samples, int32_t Count)
{
    return MakeFrame<TVLNXTlg>(Samples, Count);
}

std::unique_ptr<TVLNXTlg> TVLNXTlg::CreateFromLog(const TScanSample *Samples, int32_t Count, TDateTime Time)
{
    auto R = MakeFrame<TVLNXTlg>(Samples, Count);
    R->SetTime(Time);
    return R;
}

void TVLNXTlg::Validate()
{
    ValidateFrame(Count() >= 5 && Count() == Byte(4) + 6);
}

QString TVLNXTlg::GetFieldName(int32_t I) const
{
    switch (I) {
    case 0: return QStringLiteral("Идентификатор радиосети");
    case 1: return QStringLiteral("Номер ПЦО");
    case 2: return QStringLiteral("Флаги");
    case 3: return QStringLiteral("Номер ППК (мл)");
    case 4: return QStringLiteral("Длина пакета");
    default: break;
    }
    return I == Count() - 1 ? QStringLiteral("Контрольная сумма") : QStringLiteral("Данные");
}

int32_t TVLNXTlg::GetMaster() const
{
    return FrameMaster();
}

int32_t TVLNXTlg::GetClient() const
{
    return FrameClient();
}

int32_t TVLNXTlg::GetDirection() const
{
    return FrameDirection();
}

QString TVLNXTlg::GetTypeName() const
{
    return QStringLiteral("NX");
}

QString TVLNXTlg::GetDirectionText() const
{
    return FrameDirectionText();
}

// --- six-byte frame ---

std::unique_ptr<TKAVOTlg> TKAVOTlg::CreateFromSamples(const TScanSample *Samples, int32_t Count)
{
    return MakeFrame<TKAVOTlg>(Samples, Count);
}

std::unique_ptr<TKAVOTlg> TKAVOTlg::CreateFromLog(const TScanSample *Samples, int32_t Count, TDateTime Time)
{
    auto R = MakeFrame<TKAVOTlg>(Samples, Count);
    R->SetTime(Time);
    return R;
}

void TKAVOTlg::Validate()
{
    ValidateFrame(Count() == 6);
}

QString TKAVOTlg::GetFieldName(int32_t I) const
{
    switch (I) {
    case 0: return QStringLiteral("Идентификатор радиосети");
    case 1: return QStringLiteral("Номер ПЦО");
    case 2: return QStringLiteral("Флаги");
    case 3: return QStringLiteral("Номер ППК (мл)");
    case 4: return QStringLiteral("Данные");
    case 5: return QStringLiteral("Контрольная сумма");
    default: break;
    }
    // Only a stored telegram of another length has bytes past 5.
    return QString();
}

int32_t TKAVOTlg::GetMaster() const
{
    return FrameMaster();
}

int32_t TKAVOTlg::GetClient() const
{
    return FrameClient();
}

int32_t TKAVOTlg::GetDirection() const
{
    return FrameDirection();
}

QString TKAVOTlg::GetTypeName() const
{
    return QStringLiteral("KAVO");
}

QString TKAVOTlg::GetDirectionText() const
{
    return FrameDirectionText();
}
