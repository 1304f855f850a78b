#pragma once
// The scanner's message boxes, with Russian captions and buttons, and the
// guard every slot runs in. All boxes go through ScanMessageDlg, so that the
// tests can find the box (the active modal widget) and answer it.
#include <QString>
#include <exception>

class QWidget;

enum class TMsgDlgType { Information, Error, Warning, Confirmation };

// Buttons of a box, combinable.
enum TMsgDlgButton : unsigned { mbOK = 1, mbYes = 2, mbNo = 4, mbCancel = 8 };

// Result: the button pressed (mbOK, mbYes, mbNo or mbCancel); closing the
// box without a button counts as Cancel (No when there is no Cancel, OK for
// a box with OK only).
int ScanMessageDlg(QWidget *Parent, const QString &Text, TMsgDlgType Type, int Buttons);

// An exception's message in an error box (what the default handler did).
void ShowScanException(QWidget *Parent, const std::exception &E);

// Runs Fn; an exception is shown in an error box and the program goes on.
// Returns false when Fn raised.
template <class F>
bool ScanGuard(QWidget *Parent, F &&Fn)
{
    try {
        Fn();
        return true;
    } catch (const std::exception &E) {
        ShowScanException(Parent, E);
    }
    return false;
}
