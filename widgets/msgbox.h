#pragma once
// Every message box and file dialog of both programs goes through here, so
// that one place decides how they look and tests can read the text and answer
// without a person. Also the application's default exception handler: the
// guard that every slot and event handler runs in.
//
// The standard boxes speak the language of their window: the configurator's
// in English (the default), the scanner's in Russian (SetMsgBoxStyle on its
// window). The two programs can so share one process, as the tests do.
#include "common/exceptions.h"
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <utility>


enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Buttons of a standard box; combine with |.
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };

// What a box returns: the button pressed.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// The captions of a window's standard boxes and buttons, and how it shows an
// exception that leaves one of its handlers.
enum class TMsgBoxStyle {
    // "Warning", "Error", ...; "&Yes", "&No", "OK", "Cancel"; exceptions in
    // the application's default handler (ShowExceptionMessage).
    English,
    // "Предупреждение", "Ошибка", ...; "Да", "Нет", "OK", "Отмена";
    // exceptions in a standard error box over the window.
    Russian,
    // Qt's own buttons, in the desktop's language as Qt's dialogs speak it
    // (InstallQtTranslation): for the prompts that stand in for a dialog's
    // own, beside Qt's prompts in the same dialog. Captions as English.
    Desktop,
};

// One request for a box, as shown (and as a test hook sees it).
struct TMsgBoxRequest {
    QString Text;
    QString Caption;
    TMsgDlgType Type = TMsgDlgType::mtInformation;
    unsigned Buttons = mbOK;
    // The system's own box (a caption of the caller's choice) rather than the
    // class library's standard one.
    bool System = false;
    // The language of the buttons (and of the standard caption).
    TMsgBoxStyle Style = TMsgBoxStyle::English;
    // The box's parent; none: the active window.
    QWidget *Parent = nullptr;
};

// The standard box: English caption by type ("Warning", "Error",
// "Information", "Confirmation") and English buttons.
int MessageDlg(const QString &Msg, TMsgDlgType Type, unsigned Buttons);
// The standard box over Parent, in the style of Parent's window.
int MessageDlg(QWidget *Parent, const QString &Msg, TMsgDlgType Type, unsigned Buttons);
// The system's box with its own caption and an OK button.
int SystemMessageBox(const QString &Text, const QString &Caption, TMsgDlgType Type = TMsgDlgType::mtError);

// Runs a file dialog modally; true when the user confirmed a file.
bool ExecFileDialog(QFileDialog &Dialog);

// The file dialog with the one option the platform's dialog has and Qt's
// lacks: asking before a file that does not exist yet is created.
class TFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void SetCreatePrompt(bool On) { FCreatePrompt = On; }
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

// The style of Window's standard boxes (English unless set).
void SetMsgBoxStyle(QWidget *Window, TMsgBoxStyle Style);
// The style of the window of Context (a widget or an object owned by one).
TMsgBoxStyle MsgBoxStyleOf(const QObject *Context);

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
// A running guard: counts in GuardDepth and knows, from before the handler
// ran (which may close its window), how to show a failure.
class TGuardScope {
public:
    explicit TGuardScope(const QObject *Context);
    ~TGuardScope();
    TGuardScope(const TGuardScope &) = delete;
    TGuardScope &operator=(const TGuardScope &) = delete;
    // The default handler, or for the Russian style a standard error box
    // over the window (while it exists). Nothing for an empty message.
    void ShowException(const QString &Message) const;

private:
    TMsgBoxStyle FStyle;
    QPointer<QWidget> FWindow;
};
} // namespace detail

// Runs Fn, a handler of Context's window; an exception that leaves it is shown
// in the window's style (ShowExceptionMessage) and goes no further (Qt cannot
// carry it through its event loop). Returns false when Fn raised.
template <typename F>
bool Guarded(const QObject *Context, F &&Fn)
{
    detail::TGuardScope Scope(Context);
    try {
        std::forward<F>(Fn)();
        return true;
    } catch (const std::exception &E) {
        Scope.ShowException(ExceptionMessage(E));
    } catch (...) {
        Scope.ShowException(QStringLiteral("Unknown exception"));
    }
    return false;
}

// Runs Fn under the application's default handler.
template <typename F>
bool Guarded(F &&Fn)
{
    return Guarded(nullptr, std::forward<F>(Fn));
}

// Connects Signal to a handler of Receiver that runs inside the guard of
// Receiver's window: the one way a window's slots are wired.
template <typename Sender, typename Signal, typename Receiver, typename Target>
QMetaObject::Connection GuardedConnect(Sender *From, Signal Sig, Receiver *To, void (Target::*Handler)())
{
    return QObject::connect(From, Sig, To, [To, Handler] { Guarded(To, [To, Handler] { (To->*Handler)(); }); });
}
