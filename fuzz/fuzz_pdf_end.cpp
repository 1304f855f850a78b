// Arbitrary bytes as a PDF file that a printer has just written: the check
// for a whole file reads its end and the table it points at.
#include "common/pdfend.h"
#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > (1u << 20))
        return 0;
    QByteArray Bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    QBuffer B(&Bytes);
    if (!B.open(QIODevice::ReadOnly))
        return 0;
    (void)PdfDataComplete(B);
    return 0;
}
