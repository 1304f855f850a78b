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

// The data of a Lorin6 configuration as the record form lays it out: the
// device (Name in code page 1251, the variant, the eight retranslation
// pairs) with its two tactics (each with its key table and group 1) and the
// alarm memory.
inline QByteArray Lorin6Data(const QByteArray &Name, uint16_t Variant, const uint16_t (&Retrans)[8])
{
    QByteArray Dev = StrPar(1, Name) + StrPar(3, {}) + StrPar(4, {}) + WordPar(600, Variant) + WordPar(601, 1) +
                     StrPar(602, {}) + WordPar(604, 0) + WordPar(605, 0) + WordPar(606, 0) + WordPar(607, 0);
    for (int I = 0; I < 8; ++I)
        Dev += WordPar(608 + I, Retrans[I]);
    Dev += IntPar(616, 0) + StrPar(617, {}) + StrPar(618, {}) + StrPar(619, {}) + WordPar(604, 0) + WordPar(607, 0);
    const auto Tactic = [](uint8_t Kind) {
        QByteArray P = StrPar(1, {});
        for (int I = 0; I < 2; ++I)
            P += WordPar(500 + 3 * I, 0) + WordPar(501 + 3 * I, 0) + BytePar(502 + 3 * I, 0);
        P += BytePar(506, Kind) + WordPar(507, 0);
        const QByteArray TM =
            Node(104, StrPar(1, {}) + BinPar(300, QByteArray(88, '\0')) + BinPar(301, QByteArray(2, '\0')));
        const QByteArray Group =
            Node(101, StrPar(1, {}) + WordPar(200, 1) + WordPar(201, 0) + WordPar(202, 0) + WordPar(203, 0));
        return Node(102, P, {TM, Group});
    };
    const QByteArray AlmMem = Node(105, StrPar(1, {}) + BinPar(400, QByteArray(1, '\0')));
    return Node(103, Dev, {Tactic(0), Tactic(1), AlmMem});
}

} // namespace basefile
