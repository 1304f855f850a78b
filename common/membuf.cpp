#include "common/membuf.h"
#include <new>

namespace {
const char16_t *const kNoMemory1 = u"Ошибка : Недостаточно памяти1";
const char16_t *const kNoMemory2 = u"Ошибка : Недостаточно памяти2";
const char16_t *const kBadPosition = u"Ошибка : Позииционирование за границы буфера";
} // namespace

TMemBuffer::TMemBuffer(int32_t Size) : FSize(Size)
{
    if (Size < 0)
        throw ERangeError();
    // A zero-byte block can be allocated but never locked.
    if (Size == 0)
        throw MemBufferException(QString::fromUtf16(kNoMemory2));
    // Not value-initialised on purpose: a new buffer holds what the heap gave.
    FMemory.reset(new (std::nothrow) uint8_t[size_t(Size)]);
    if (!FMemory)
        throw MemBufferException(QString::fromUtf16(kNoMemory1));
}

void TMemBuffer::SetPosition(int32_t P)
{
    if (P < 0 || P > FSize)
        throw MemBufferException(QString::fromUtf16(kBadPosition));
    FPosition = P;
}

void TMemBuffer::Skip(int32_t N)
{
    int32_t P;
    if (__builtin_add_overflow(FPosition, N, &P))
        throw EIntOverflow();
    SetPosition(P);
}
