/*
 * Parses a signed 32-bit integer from text, in decimal or in hexadecimal. StrToInt, StrToIntDef
 * and TryStrToInt all call ParseInt, which returns false rather than throwing, and each reports
 * that failure in its own way: an EConvertError, the default, or no value.
 */
#include "common/checked.h"

namespace {

bool ParseInt(const QString &S, qint32 &Out)
{
    QString T = S;
    if (T.isEmpty())
        return false;
    bool Neg = false;
    int I = 0;
    // A lone sign leaves nothing to read and is refused at the check after the base prefix.
    if (T[0] == QLatin1Char('-') || T[0] == QLatin1Char('+')) {
        Neg = T[0] == QLatin1Char('-');
        I = 1;
    }
    int Base = 10;
    // A base prefix may follow the sign, so "-$1F" is read as -31; "0x" with no digits after it is
    // refused.
    if (I < T.size() && T[I] == QLatin1Char('$')) {
        Base = 16;
        ++I;
    } else if (I + 1 < T.size() && T[I] == QLatin1Char('0') && (T[I + 1] == QLatin1Char('x') || T[I + 1] == QLatin1Char('X'))) {
        Base = 16;
        I += 2;
    }
    if (I >= T.size())
        return false;
    qint64 V = 0;
    for (; I < T.size(); ++I) {
        int D = -1;
        const QChar C = T[I];
        if (C >= QLatin1Char('0') && C <= QLatin1Char('9'))
            D = C.unicode() - '0';
        else if (Base == 16 && C.toLower() >= QLatin1Char('a') && C.toLower() <= QLatin1Char('f'))
            D = C.toLower().unicode() - 'a' + 10;
        if (D < 0)
            return false;
        V = V * Base + D;
        // Capping V at 2^32 keeps it inside qint64 however many digits come, and still lets
        // 0xFFFFFFFF reach the wrap below.
        if (V > qint64(0x100000000LL))
            return false;
    }
    if (Neg)
        V = -V;
    // For example, "$FFFFFFFF" is 4294967295 here and becomes -1, while decimal "4294967295" is
    // refused by the range check.
    if (Base == 16 && !Neg && V > 0x7FFFFFFFLL && V <= 0xFFFFFFFFLL)
        V = qint32(quint32(V)); // hexadecimal literals wrap, as the class library does
    if (V < std::numeric_limits<qint32>::min() || V > std::numeric_limits<qint32>::max())
        return false;
    Out = qint32(V);
    return true;
}

} // namespace

qint32 StrToInt(const QString &S)
{
    qint32 V = 0;
    if (!ParseInt(S, V))
        throw EConvertError::NotAnInteger(S);
    return V;
}

qint32 StrToIntDef(const QString &S, qint32 Default)
{
    qint32 V = 0;
    return ParseInt(S, V) ? V : Default;
}

std::optional<qint32> TryStrToInt(const QString &S)
{
    qint32 V = 0;
    if (!ParseInt(S, V))
        return std::nullopt;
    return V;
}
