#pragma once
// Reading printed output back in tests: the text of a PDF file as the
// poppler tool pdftotext extracts it, its page size (pdfinfo) and its pages
// as pictures (pdftoppm). Images of pages: pageink.h.
#include <QSizeF>
#include <QString>

// The text of every page (pages separated by form feeds); Raw keeps the
// order in which the text was drawn instead of the layout. Empty when the
// file cannot be read or the tool is missing; Ok tells which.
QString PdfToText(const QString &PdfFile, bool Raw = false, bool *Ok = nullptr);
// Number of pages the PDF file has (pdfinfo); -1 when it cannot be read.
int PdfPageCount(const QString &PdfFile);
// Size of the first page in points (pdfinfo), as the page is shown; empty
// when it cannot be read.
QSizeF PdfPageSizePt(const QString &PdfFile);
// Writes page Page (1-based) as a PNG file rendered at Dpi dots per inch;
// false when it cannot be rendered.
bool PdfPageToPng(const QString &PdfFile, int Page, int Dpi, const QString &PngFile);
