/*
 * Checks a PDF's end: the last "startxref" in the final 64 bytes must be followed only by an
 * offset and "%%EOF", and that offset must hold "xref".
 */
#include "common/pdfend.h"
#include <QByteArray>
#include <QList>
#include <algorithm>

bool PdfDataComplete(QIODevice &Data)
{
    const qint64 Size = Data.size();
    const qint64 TailSize = std::min<qint64>(Size, 64);
    if (TailSize <= 0 || !Data.seek(Size - TailSize))
        return false;
    const QByteArray Tail = Data.read(TailSize);
    if (Tail.size() != TailSize)
        return false;
    const qsizetype At = Tail.lastIndexOf("startxref");
    if (At < 0)
        return false;
    // Skips the nine-letter keyword; simplified folds line breaks, so "startxref\n1234\n%%EOF\n"
    // splits into "1234" and "%%EOF".
    const QList<QByteArray> Words = Tail.mid(At + 9).simplified().split(' ');
    if (Words.size() != 2 || Words[1] != "%%EOF")
        return false;
    bool Ok = false;
    const qint64 Xref = Words[0].toLongLong(&Ok);
    // The table, keyword and all, lies before "startxref".
    const qint64 StartXref = Size - TailSize + At;
    // In 1000 bytes with "startxref" at tail offset 40, StartXref is 976, so Xref may be at most
    // 972.
    if (!Ok || Xref < 0 || Xref > StartXref - 4 || !Data.seek(Xref))
        return false;
    return Data.read(4) == "xref";
}
