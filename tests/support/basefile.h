#pragma once
// Device base files built byte by byte, independent of the library's writer:
// the header, 100-byte entries with their check word, and the record form of
// elements with their parameters. All numbers little-endian.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace basefile {

// Little-endian byte writer.
struct TBytes {
    QByteArray B;
    TBytes &U8(uint8_t V)
    {
        B.append(char(V));
        return *this;
    }
    TBytes &U16(uint16_t V) { return U8(uint8_t(V)).U8(uint8_t(V >> 8)); }
    TBytes &U32(uint32_t V) { return U16(uint16_t(V)).U16(uint16_t(V >> 16)); }
    TBytes &Raw(const QByteArray &R)
    {
        B.append(R);
        return *this;
    }
};

// One parameter: type byte, number, data size, data.
inline QByteArray BytePar(int32_t ID, uint8_t V)
{
    return TBytes().U8(1).U32(uint32_t(ID)).U32(1).U8(V).B;
}
inline QByteArray WordPar(int32_t ID, uint16_t V)
{
    return TBytes().U8(2).U32(uint32_t(ID)).U32(2).U16(V).B;
}
inline QByteArray IntPar(int32_t ID, int32_t V)
{
    return TBytes().U8(3).U32(uint32_t(ID)).U32(4).U32(uint32_t(V)).B;
}
// A string parameter; Cp1251 without its closing zero, which is added.
inline QByteArray StrPar(int32_t ID, const QByteArray &Cp1251)
{
    return TBytes().U8(4).U32(uint32_t(ID)).U32(uint32_t(Cp1251.size() + 1)).Raw(Cp1251).U8(0).B;
}
inline QByteArray BinPar(int32_t ID, const QByteArray &Data)
{
    return TBytes().U8(5).U32(uint32_t(ID)).U32(uint32_t(Data.size())).Raw(Data).B;
}

// An element: class ID, size of its parameters, the parameters, the children
// and the closing 0.
inline QByteArray Node(int32_t Cls, const QByteArray &Params, const QList<QByteArray> &Children = {})
{
    TBytes T;
    T.U32(uint32_t(Cls)).U32(uint32_t(Params.size())).Raw(Params);
    for (const QByteArray &C : Children)
        T.Raw(C);
    return T.U32(0).B;
}

inline uint16_t Sum16(const QByteArray &B, qsizetype From = 0, qsizetype Len = -1)
{
    if (Len < 0)
        Len = B.size() - From;
    uint32_t S = 0;
    for (qsizetype I = From; I < From + Len; ++I)
        S += uint8_t(B[I]);
    return uint16_t(S);
}

// Text in a fixed field, padded with zeros.
inline QByteArray Field(const QByteArray &Text, int Size)
{
    QByteArray F(Size, '\0');
    std::memcpy(F.data(), Text.constData(), size_t(std::min<qsizetype>(Text.size(), Size)));
    return F;
}

// A 100-byte entry; the check word is right unless BadCheck.
inline QByteArray Entry(const QByteArray &Name, const QByteArray &T2, const QByteArray &T3, uint16_t Sum,
                        uint32_t Size, bool BadCheck = false)
{
    TBytes T;
    T.Raw(Field(Name, 64)).Raw(Field(T2, 16)).Raw(Field(T3, 12)).U16(Sum).U32(Size);
    const uint16_t Check = Sum16(T.B);
    return T.U16(BadCheck ? uint16_t(Check + 1) : Check).B;
}

// An entry followed by its data.
inline QByteArray Record(const QByteArray &Name, const QByteArray &T2, const QByteArray &T3, const QByteArray &Data)
{
    return Entry(Name, T2, T3, Sum16(Data), uint32_t(Data.size())) + Data;
}

inline QByteArray Header(const char *Sig = "QCFF", uint16_t Version = 4)
{
    return TBytes().Raw(QByteArray(Sig, 4)).U16(Version).B;
}

inline QByteArray ReadAll(const QString &Path)
{
    QFile F(Path);
    if (!F.open(QIODevice::ReadOnly))
        return QByteArray("<cannot read>");
    return F.readAll();
}

inline void WriteFile(const QString &Path, const QByteArray &Data)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(F.write(Data), Data.size());
}

} // namespace basefile
