#pragma once
// Every message box and file dialog of the configurator goes through here, so
// that one place decides how they look and tests can read the text and answer
// without a person. Also the application's default exception handler: the
// guard that every slot and event handler runs in.
#include "common/exceptions.h"
#include <QFileDialog>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <utility>


enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Buttons of a standard box; combine with |.
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };

// What a box returns: the button pressed.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// One request for a box, as shown (and as a test hook sees it).
struct TMsgBoxRequest {
    QString Text;
    QString Caption;
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    unsigned Buttons = mbOK;
    // The system's own box (a caption of the caller's choice) rather than the
    // class library's standard one.
    bool System = false;
};

// The standard box: English caption by type ("Warning", "Error",
// "Information", "Confirmation") and English buttons.
int MessageDlg(const QString &Msg, TMsgDlgType Type, unsigned Buttons);
// The system's box with its own caption and an OK button.
int SystemMessageBox(const QString &Text, const QString &Caption, TMsgDlgType Type = TMsgDlgType::mtError);

// Any box, as described.
int ShowMessageBox(const TMsgBoxRequest &Request);

// Runs a file dialog modally; true when the user confirmed a file.
bool ExecFileDialog(QFileDialog &Dialog);

// The file dialog with the one option the platform's dialog has and Qt's
// lacks: asking before a file that does not exist yet is created.
class TFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void SetCreatePrompt(bool On) { FCreatePrompt = On; }
    bool CreatePrompt() const { return FCreatePrompt; }
    void accept() override;

private:
    bool FCreatePrompt = false;
};

// Test hooks: when set, they answer instead of a person. The message hook
// returns a TModalResult; the file dialog hook may set the dialog's selected
// file and returns whether it was confirmed.
using TMsgBoxHook = std::function<int(const TMsgBoxRequest &)>;
using TFileDialogHook = std::function<bool(QFileDialog &)>;
void SetMsgBoxHook(TMsgBoxHook Hook);
void SetFileDialogHook(TFileDialogHook Hook);

// The application title: the caption of the default handler's box.
void SetApplicationTitle(const QString &Title);
QString ApplicationTitle();

// The application's default handler: shows a message in an error box and
// lets the program go on. An empty message (EAbort, or an editor that has
// shown its own box) shows nothing.
void ShowExceptionMessage(const QString &Message);

// Number of guarded handlers now running; the idle work waits for 0, so that
// it never runs inside a handler's nested event loop.
int GuardDepth();

namespace detail {
struct TGuardScope {
    TGuardScope();
    ~TGuardScope();
    TGuardScope(const TGuardScope &) = delete;
    TGuardScope &operator=(const TGuardScope &) = delete;
};
} // namespace detail

// Runs Fn; an exception that leaves it is shown by the default handler and
// goes no further (Qt cannot carry it through its event loop).
template <typename F>
void Guarded(F &&Fn)
{
    detail::TGuardScope Scope;
    try {
        std::forward<F>(Fn)();
    } catch (const Exception &E) {
        ShowExceptionMessage(E.Message());
    } catch (const std::exception &E) {
        ShowExceptionMessage(QString::fromUtf8(E.what()));
    } catch (...) {
        ShowExceptionMessage(QStringLiteral("Unknown exception"));
    }
}

// Connects Signal to a handler of Receiver that runs inside the guard: the
// one way a window's slots are wired.
template <typename Sender, typename Signal, typename Receiver, typename Target>
QMetaObject::Connection GuardedConnect(Sender *From, Signal Sig, Receiver *To, void (Target::*Handler)())
{
    return QObject::connect(From, Sig, To, [To, Handler] { Guarded([To, Handler] { (To->*Handler)(); }); });
}
