/*
 * Builds the messages of the exception classes whose text includes a value.
 */
#include "common/exceptions.h"

EConvertError EConvertError::NotAnInteger(const QString &S)
{
    return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(S));
}

EListError EListError::IndexOutOfBounds(qint64 Index)
{
    return EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}
