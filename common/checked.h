#pragma once
// Checked narrowing and arithmetic for the configurator, which raises an error
// wherever a value leaves its type.
#include "common/exceptions.h"
#include <QString>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

// Narrowing conversion with range test; raises ERangeError.
template <typename To, typename From>
To RangeCheck(From V)
{
    static_assert(std::is_integral_v<To> && std::is_integral_v<From>);
    if (!std::in_range<To>(V))
        throw ERangeError();
    return static_cast<To>(V);
}

// Value must lie in [Lo, Hi]; raises ERangeError.
template <typename T>
T RangeCheck(T V, T Lo, T Hi)
{
    if (V < Lo || V > Hi)
        throw ERangeError();
    return V;
}

template <typename T>
T CheckedAdd(T A, T B)
{
    T R;
    if (__builtin_add_overflow(A, B, &R))
        throw EIntOverflow();
    return R;
}

template <typename T>
T CheckedMul(T A, T B)
{
    T R;
    if (__builtin_mul_overflow(A, B, &R))
        throw EIntOverflow();
    return R;
}

// The class library's StrToInt: decimal, or hexadecimal with a leading "$" or
// "0x"; surrounding blanks are not allowed. Raises EConvertError.
qint32 StrToInt(const QString &S);

// StrToIntDef: the default instead of the error.
qint32 StrToIntDef(const QString &S, qint32 Default);

// TryStrToInt: the value, or none where StrToInt raises its error.
std::optional<qint32> TryStrToInt(const QString &S);
