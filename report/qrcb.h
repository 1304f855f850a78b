#pragma once
// The printable check box of the device cards: a framed square that, when
// checked, carries a cross or a tick drawn with the frame's pen.
#include "report/quickrep.h"

// Fixed underlying type: a style read from elsewhere may hold any value, which
// SetTickStyle refuses.
enum TcTickStyle : int { tsCross = 0, tsTick = 1 };

class TQRCustomCheckBox : public TQRPrintable {
public:
    // All four frame sides on.
    explicit TQRCustomCheckBox(QObject *Owner = nullptr);

    TcTickStyle TickStyle() const { return FTickStyle; }
    // Only tsCross and tsTick are taken.
    void SetTickStyle(TcTickStyle Value);

    void Print(TQRPage &Page, double OfsX, double OfsY) override;

protected:
    bool FChecked = false;

private:
    TcTickStyle FTickStyle = tsCross;
};

class TQRCheckBox : public TQRCustomCheckBox {
public:
    explicit TQRCheckBox(QObject *Owner = nullptr);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
};
