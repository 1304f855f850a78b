// Configuration parameters and their stream form.
#include "common/codepage.h"
#include "model/devlib.h"
#include <algorithm>
#include <cstring>

namespace {
QString BadPosition()
{
    return QString::fromUtf8("Ошибка : Позииционирование за границы буфера");
}
} // namespace

// Copies Size bytes from Data into a buffer the parameter owns, so the caller's memory need not
// outlive it.
TCfgPar::TCfgPar(uint8_t Type, int32_t ID, const void *Data, int32_t Size)
    : FType(Type), FID(ID), FSize(Size), FData(std::make_unique<TMemBuffer>(Size))
{
    std::memcpy(FData->Memory(), Data, size_t(Size));
}

std::unique_ptr<TCfgPar> TCfgPar::CreateByte(uint8_t Value, int32_t ID)
{
    // One data byte. Every creation path shown here gives at least one byte, which is why AsByte
    // needs no size check.
    return std::unique_ptr<TCfgPar>(new TCfgPar(ptByte, ID, &Value, 1));
}

std::unique_ptr<TCfgPar> TCfgPar::CreateWord(uint16_t Value, int32_t ID)
{
    uint8_t B[2];
    // Written through PokeWord so that AsWord's PeekWord reads the same value back; CreateInt
    // pairs PokeInt with PeekInt the same way.
    PokeWord(B, Value);
    return std::unique_ptr<TCfgPar>(new TCfgPar(ptWord, ID, B, 2));
}

std::unique_ptr<TCfgPar> TCfgPar::CreateInt(int32_t Value, int32_t ID)
{
    uint8_t B[4];
    PokeInt(B, Value);
    return std::unique_ptr<TCfgPar>(new TCfgPar(ptInt, ID, B, 4));
}

std::unique_ptr<TCfgPar> TCfgPar::CreateStr(const QString &Value, int32_t ID)
{
    QByteArray B = ToCp1251(Value);
    // One more than the encoded length so the terminating NUL is stored too: "ab" gives a Size of
    // 3.
    const int32_t Size = int32_t(B.size()) + 1;
    return std::unique_ptr<TCfgPar>(new TCfgPar(ptStr, ID, B.constData(), Size)); // constData ends with NUL
}

std::unique_ptr<TCfgPar> TCfgPar::CreateBin(const void *Data, int32_t Size, int32_t ID)
{
    if (Size < 0)
        throw ERangeError();
    if (Size == 0) // a zero-byte block cannot be held
        throw MemBufferException(QString::fromUtf8("Ошибка : Недостаточно памяти2"));
    return std::unique_ptr<TCfgPar>(new TCfgPar(ptBin, ID, Data, Size));
}

std::unique_ptr<TCfgPar> TCfgPar::CreateFromBuffer(TMemBuffer &Buffer)
{
    // The type byte is checked before the full nine-byte header, so a refused type is reported as
    // such even when the stream is short.
    if (Buffer.Remaining() < 1)
        throw MemBufferException(BadPosition());
    const uint8_t *P = Buffer.BytePtr();
    // Types 250 to 254 are refused outright, whatever follows them.
    if (P[0] >= 250 && P[0] <= 254)
        throw CfgParException(QString::fromUtf8("Неверный тип дванных"));
    // Header layout: type at byte 0, ID at bytes 1..4, data size at bytes 5..8, data from byte 9.
    if (Buffer.Remaining() < 9)
        throw MemBufferException(BadPosition());
    const uint32_t Size = PeekDWord(P + 5);
    // Compared unsigned, so a size with the top bit set counts as huge and fails. With 20 bytes
    // left, a size of 11 fits and 12 does not.
    if (Size > uint32_t(Buffer.Remaining() - 9))
        throw MemBufferException(BadPosition());
    if (Size == 0)
        throw MemBufferException(QString::fromUtf8("Ошибка : Недостаточно памяти2"));
    std::unique_ptr<TCfgPar> Par(new TCfgPar(P[0], PeekInt(P + 1), P + 9, int32_t(Size)));
    // Moves past header and data, leaving the buffer at the next parameter.
    Buffer.Skip(int32_t(Size) + 9);
    return Par;
}

void TCfgPar::CheckType(uint8_t T) const
{
    if (FType != T)
        throw CfgParException(QString::fromUtf8("Несовпадение типов"));
}

// A stream can claim a word or an integer with fewer data bytes than the
// type holds; such a value is refused like a value of another type.
void TCfgPar::CheckSize(int32_t Needed) const
{
    if (FSize < Needed)
        throw CfgParException(QString::fromUtf8("Несовпадение типов"));
}

uint8_t TCfgPar::AsByte() const
{
    CheckType(ptByte);
    return Data()[0];
}

uint16_t TCfgPar::AsWord() const
{
    CheckType(ptWord);
    CheckSize(2);
    return PeekWord(Data());
}

int32_t TCfgPar::AsInt() const
{
    CheckType(ptInt);
    CheckSize(4);
    return PeekInt(Data());
}

QString TCfgPar::AsStr() const
{
    CheckType(ptStr);
    const char *D = reinterpret_cast<const char *>(Data());
    // The text ends at the first NUL or, if there is none, at FSize, so a string from a stream
    // without a terminator still reads whole.
    const void *Nul = std::memchr(D, 0, size_t(FSize));
    const qsizetype Len = Nul ? static_cast<const char *>(Nul) - D : FSize;
    return FromCp1251(D, Len);
}

void TCfgPar::ReadBin(void *Dest, int32_t DestSize) const
{
    // Copies the smaller of FSize and DestSize, and nothing for a negative DestSize: FSize 10 with
    // DestSize 4 copies 4 bytes.
    std::memcpy(Dest, Data(), size_t(std::min(FSize, std::max(DestSize, 0))));
}

void TCfgPar::WriteTo(TMemBuffer &Buffer) const
{
    // Writes exactly FSize + 9 bytes in the layout CreateFromBuffer reads, and refuses before
    // writing anything if they do not fit.
    if (Buffer.Remaining() < FSize + 9)
        throw MemBufferException(BadPosition());
    uint8_t *P = Buffer.BytePtr();
    P[0] = FType;
    PokeInt(P + 1, FID);
    PokeInt(P + 5, FSize);
    std::memcpy(P + 9, Data(), size_t(FSize));
    Buffer.Skip(FSize + 9);
}
