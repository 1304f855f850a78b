/*
 * Converts between Unicode and the single-byte code pages windows-1251 and IBM866. Each page's
 * tables are built once, on first use, from Qt's decoder. Decoding looks each byte up in a
 * 256-entry array. Encoding and FitsCp1251 look each UTF-16 unit up in a reverse hash, so a
 * character missing from that hash is what becomes "?".
 */
#include "common/codepage.h"
#include <QHash>
#include <QStringDecoder>
#include <array>

namespace {

// The 256 characters of a single-byte code page, taken from Qt's converter
// once, and the reverse map for encoding.
struct TCodePage {
    std::array<char16_t, 256> ToUnicode{};
    QHash<char16_t, uint8_t> FromUnicode;

    explicit TCodePage(const char *Name)
    {
        QStringDecoder Dec(Name);
        for (int I = 0; I < 256; ++I) {
            const char C = char(I);
            const QString S = Dec.decode(QByteArrayView(&C, 1));
            char16_t U = S.size() == 1 ? S.at(0).unicode() : u'?';
            // A byte the decoder cannot map keeps its own value below 128 and becomes "?" from 128
            // up.
            if (!Dec.isValid() || S.size() != 1 || U == 0xFFFD)
                U = I < 128 ? char16_t(I) : u'?';
            ToUnicode[size_t(I)] = U;
            // Where several bytes decode to one character, the lowest byte is kept for encoding.
            if (!FromUnicode.contains(U))
                FromUnicode.insert(U, uint8_t(I));
        }
    }

    QString Decode(const char *Data, qsizetype Len) const
    {
        QString S(Len, Qt::Uninitialized);
        for (qsizetype I = 0; I < Len; ++I)
            S[I] = QChar(ToUnicode[uint8_t(Data[I])]);
        return S;
    }

    bool Holds(const QString &S) const
    {
        for (QChar C : S)
            if (!FromUnicode.contains(C.unicode()))
                return false;
        return true;
    }

    QByteArray Encode(const QString &S) const
    {
        QByteArray B(S.size(), Qt::Uninitialized);
        for (qsizetype I = 0; I < S.size(); ++I)
            B[I] = char(FromUnicode.value(S.at(I).unicode(), uint8_t('?')));
        return B;
    }
};

const TCodePage &Cp1251()
{
    // The function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe.
    static const TCodePage Page("windows-1251");
    return Page;
}

const TCodePage &Oem866()
{
    static const TCodePage Page("IBM866");
    return Page;
}

} // namespace

QByteArray ToCp1251(const QString &S)
{
    return Cp1251().Encode(S);
}

bool FitsCp1251(const QString &S)
{
    return Cp1251().Holds(S);
}

QString FromCp1251(const QByteArray &B)
{
    return Cp1251().Decode(B.constData(), B.size());
}

QString FromCp1251(const char *Data, qsizetype Len)
{
    return Cp1251().Decode(Data, Len);
}

QString FromOem866(const QByteArray &B)
{
    return Oem866().Decode(B.constData(), B.size());
}
