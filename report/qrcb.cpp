/*
 * Prints the check box. Print fixes the box's page rectangle and copies the frame, the checked
 * state and the tick style into a callback queued on the page. The callback later draws the frame
 * sides and, when checked, the mark. Changes made to the component after Print do not reach the
 * queued drawing.
 */
#include "report/qrcb.h"
#include <QPainter>
#include <QPainterPath>

TQRCustomCheckBox::TQRCustomCheckBox(QObject *Owner) : TQRPrintable(Owner) { Frame.SetAll(true); }

void TQRCustomCheckBox::SetTickStyle(TcTickStyle Value)
{
    // Any other value, such as one cast from an integer, leaves the style as it was.
    if ((Value == tsCross || Value == tsTick) && Value != FTickStyle)
        FTickStyle = Value;
}

void TQRCustomCheckBox::Print(TQRPage &Page, double OfsX, double OfsY)
{
    const QRectF Box(OfsX + Left(), OfsY + Top(), Width(), Height());
    Page.Add([Box, Frame = Frame, Checked = FChecked, Style = FTickStyle](TQRPrinter &P) {
        QPainter &C = P.Canvas();
        QPen Pen = P.PagePen(Frame.Color, Frame.Width, Frame.Style);
        C.setPen(Pen);
        C.setBrush(Qt::NoBrush);
        // The box in device pixels, one pixel inside the component.
        const int L = P.XPos(Box.left()) + 1;
        const int T = P.YPos(Box.top()) + 1;
        const int R = P.XPos(Box.right()) - 1;
        const int B = P.YPos(Box.bottom()) - 1;
        // Each side drawn when its flag is set, otherwise only passed.
        const QPoint Corner[5] = {{L, T}, {R, T}, {R, B}, {L, B}, {L, T}};
        const bool Side[4] = {Frame.DrawTop, Frame.DrawRight, Frame.DrawBottom, Frame.DrawLeft};
        for (int I = 0; I < 4; ++I)
            if (Side[I])
                C.drawLine(Corner[I], Corner[I + 1]);
        if (!Checked)
            return;
        // The else branch draws the tick, since SetTickStyle only ever admits tsCross and tsTick.
        if (Style == tsCross) {
            C.drawLine(QPoint(L, T), QPoint(R, B));
            C.drawLine(QPoint(L, B), QPoint(R, T));
        } else {
            // The tick pen is one point wider than the frame, and the round joins soften its bend.
            Pen.setWidthF(P.PointsToPixels(Frame.Width + 1));
            Pen.setJoinStyle(Qt::RoundJoin);
            Pen.setCapStyle(Qt::FlatCap);
            C.setPen(Pen);
            // Example: with L=0, T=0, R=30, B=30 the integer thirds give the points (2,20),
            // (10,28) and (28,2), each 2 pixels inside the box.
            QPainterPath Tick(QPointF(L + 2, T + 2 * ((B - T) / 3)));
            Tick.lineTo(QPointF(L + (R - L) / 3, B - 2));
            Tick.lineTo(QPointF(R - 2, T + 2));
            C.drawPath(Tick);
        }
    });
}

TQRCheckBox::TQRCheckBox(QObject *Owner) : TQRCustomCheckBox(Owner) {}

void TQRCheckBox::SetChecked(bool Value)
{
    if (Value != FChecked)
        FChecked = Value;
}
