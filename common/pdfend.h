#pragma once
// Whether PDF data is whole: the printed-report layer reads back each PDF
// file a printer wrote, because Qt's PDF engine ends a job as a success even
// when a write failed half-way (a full disk). Kept here, headless, so that
// the fuzz targets reach it.
#include <QIODevice>

// True when Data (open for reading, random access) ends as a finished PDF
// does: "startxref", the offset of the cross-reference table, which lies
// before it and starts with "xref", then the end mark "%%EOF". Reads only
// the last 64 bytes and the table's first four.
bool PdfDataComplete(QIODevice &Data);
