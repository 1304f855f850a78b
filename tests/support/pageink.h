#pragma once
// Printed pages as pictures in tests: a page of a PDF file rendered by
// pdftoppm, and where the ink lies on a rendered page.
#include "tests/support/pdftext.h"
#include <QImage>
#include <QRectF>
#include <QTemporaryDir>
#include <algorithm>

// Page Page (1-based) of a PDF file rendered on white at Dpi dots per inch;
// null when it cannot be rendered.
inline QImage PdfPageImage(const QString &PdfFile, int Page, int Dpi)
{
    QTemporaryDir Dir;
    const QString Png = Dir.filePath(QStringLiteral("page.png"));
    if (!Dir.isValid() || !PdfPageToPng(PdfFile, Page, Dpi, Png))
        return QImage();
    return QImage(Png);
}

// The smallest rectangle, in millimetres from the page's top-left corner,
// that holds every dark pixel of a page rendered at Dpi; empty when the page
// is blank.
inline QRectF InkBoundsMM(const QImage &Page, double Dpi)
{
    int L = Page.width(), T = Page.height(), R = -1, B = -1;
    for (int Y = 0; Y < Page.height(); ++Y)
        for (int X = 0; X < Page.width(); ++X)
            if (qGray(Page.pixel(X, Y)) < 128) {
                L = std::min(L, X);
                R = std::max(R, X);
                T = std::min(T, Y);
                B = std::max(B, Y);
            }
    if (R < 0)
        return QRectF();
    const double F = Dpi / 25.4;
    return QRectF(QPointF(L / F, T / F), QPointF((R + 1) / F, (B + 1) / F));
}
