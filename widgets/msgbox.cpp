#include "widgets/msgbox.h"
#include "common/utext.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
TMsgBoxHook &MsgHook()
{
    static TMsgBoxHook H;
    return H;
}

TFileDialogHook &FileHook()
{
    static TFileDialogHook H;
    return H;
}

QString &Title()
{
    static QString T;
    return T;
}

int GDepth = 0;

const char *const kStyleProperty = "lorinMsgBoxStyle";

QString StandardCaption(TMsgDlgType Type, TMsgBoxStyle Style)
{
    const bool Ru = Style == TMsgBoxStyle::Russian;
    switch (Type) {
    case TMsgDlgType::mtWarning:
        return Ru ? U("Предупреждение") : QStringLiteral("Warning");
    case TMsgDlgType::mtError:
        return Ru ? U("Ошибка") : QStringLiteral("Error");
    case TMsgDlgType::mtInformation:
        return Ru ? U("Информация") : QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        return Ru ? U("Подтверждение") : QStringLiteral("Confirmation");
    }
    return QString();
}

// The standard buttons' texts, whatever the system's language; none where
// Qt's own text stays.
QString ButtonText(QMessageBox::StandardButton Std, TMsgBoxStyle Style)
{
    if (Style == TMsgBoxStyle::Desktop)
        return QString();
    const bool Ru = Style == TMsgBoxStyle::Russian;
    switch (Std) {
    case QMessageBox::Yes:
        return Ru ? U("Да") : QStringLiteral("&Yes");
    case QMessageBox::No:
        return Ru ? U("Нет") : QStringLiteral("&No");
    case QMessageBox::Ok:
        return QStringLiteral("OK");
    case QMessageBox::Cancel:
        return Ru ? U("Отмена") : QStringLiteral("Cancel");
    default:
        break;
    }
    return QString();
}

QMessageBox::Icon IconOf(TMsgDlgType Type)
{
    switch (Type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

int Show(const TMsgBoxRequest &R)
{
    if (MsgHook())
        return MsgHook()(R);

    QMessageBox Box(IconOf(R.Type), R.Caption, R.Text, QMessageBox::NoButton,
                    R.Parent ? R.Parent : QApplication::activeWindow());
    // The scanner's tests know its boxes by name.
    if (R.Style == TMsgBoxStyle::Russian)
        Box.setObjectName(QStringLiteral("ScanMessageBox"));
    struct TMap {
        unsigned Btn;
        QMessageBox::StandardButton Std;
        int Result;
    };
    // The order of the class library's boxes; the first button present is
    // the default one.
    static const TMap Map[] = {{mbYes, QMessageBox::Yes, mrYes},
                               {mbNo, QMessageBox::No, mrNo},
                               {mbOK, QMessageBox::Ok, mrOk},
                               {mbCancel, QMessageBox::Cancel, mrCancel}};
    bool First = true;
    for (const TMap &M : Map) {
        if (!(R.Buttons & M.Btn))
            continue;
        QPushButton *B = Box.addButton(M.Std);
        if (const QString Text = ButtonText(M.Std, R.Style); !Text.isEmpty())
            B->setText(Text);
        if (First)
            Box.setDefaultButton(B);
        First = false;
    }
    // Esc and the close box: Cancel, else No, else OK.
    for (QMessageBox::StandardButton Esc : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
        if (QAbstractButton *B = Box.button(Esc)) {
            Box.setEscapeButton(B);
            break;
        }
    Box.exec();
    const QMessageBox::StandardButton Std = Box.standardButton(Box.clickedButton());
    for (const TMap &M : Map)
        if (Std == M.Std)
            return M.Result;
    // Closed by the window's close box: the box's cancel answer.
    if (R.Buttons & mbCancel)
        return mrCancel;
    if (R.Buttons & mbNo)
        return mrNo;
    return mrOk;
}
} // namespace

void TFileDialog::accept()
{
    if (FCreatePrompt) {
        const QStringList Files = selectedFiles();
        if (!Files.isEmpty() && !QFileInfo::exists(Files.constFirst())) {
            TMsgBoxRequest R;
            R.Text = QDir::toNativeSeparators(Files.constFirst()) +
                     QString::fromUtf8("\nЭтот файл не существует.\nСоздать его?");
            R.Caption = windowTitle();
            R.Type = TMsgDlgType::mtWarning;
            R.Buttons = mbYes | mbNo;
            R.System = true;
            // It stands in for the platform dialog's own question: its
            // buttons speak as Qt's questions in this dialog do.
            R.Style = TMsgBoxStyle::Desktop;
            if (Show(R) != mrYes)
                return;
        }
    }
    QFileDialog::accept();
}

int MessageDlg(const QString &Msg, TMsgDlgType Type, unsigned Buttons)
{
    TMsgBoxRequest R;
    R.Text = Msg;
    R.Caption = StandardCaption(Type, R.Style);
    R.Type = Type;
    R.Buttons = Buttons;
    return Show(R);
}

namespace {
int StyledMessageDlg(QWidget *Parent, TMsgBoxStyle Style, const QString &Msg, TMsgDlgType Type, unsigned Buttons)
{
    TMsgBoxRequest R;
    R.Text = Msg;
    R.Style = Style;
    R.Caption = StandardCaption(Type, R.Style);
    R.Type = Type;
    R.Buttons = Buttons;
    R.Parent = Parent;
    return Show(R);
}

QWidget *WindowOf(const QObject *Context)
{
    while (Context && !Context->isWidgetType())
        Context = Context->parent();
    return Context ? static_cast<const QWidget *>(Context)->window() : nullptr;
}
} // namespace

int MessageDlg(QWidget *Parent, const QString &Msg, TMsgDlgType Type, unsigned Buttons)
{
    return StyledMessageDlg(Parent, MsgBoxStyleOf(Parent), Msg, Type, Buttons);
}

void SetMsgBoxStyle(QWidget *Window, TMsgBoxStyle Style)
{
    Window->setProperty(kStyleProperty, int(Style));
}

TMsgBoxStyle MsgBoxStyleOf(const QObject *Context)
{
    const QWidget *Window = WindowOf(Context);
    const QVariant V = Window ? Window->property(kStyleProperty) : QVariant();
    return V.isValid() ? TMsgBoxStyle(V.toInt()) : TMsgBoxStyle::English;
}

int SystemMessageBox(const QString &Text, const QString &Caption, TMsgDlgType Type)
{
    TMsgBoxRequest R;
    R.Text = Text;
    R.Caption = Caption;
    R.Type = Type;
    R.Buttons = mbOK;
    R.System = true;
    return Show(R);
}

namespace {
// The popups of a file dialog: the lists of its name completers. They are
// windows of their own, not children of the dialog.
QList<QWidget *> DialogPopups(QFileDialog &Dialog)
{
    QList<QWidget *> L;
    for (QCompleter *C : Dialog.findChildren<QCompleter *>())
        if (QWidget *P = C->popup())
            L.push_back(P);
    return L;
}

// Hides a popup of a file dialog that shows while the dialog is closed (a
// completion that arrives late). A popup takes every key of the program, so
// one left over a closed dialog would lock the main window.
class TClosedDialogPopups : public QObject {
public:
    explicit TClosedDialogPopups(QFileDialog &Dialog) : QObject(&Dialog), FDialog(&Dialog) {}
    bool eventFilter(QObject *Obj, QEvent *E) override
    {
        if (E->type() == QEvent::Show && FDialog && !FDialog->isVisible())
            if (auto *W = qobject_cast<QWidget *>(Obj))
                // Not inside its show event: the show would go on after it.
                QMetaObject::invokeMethod(
                    W,
                    [W, Dialog = FDialog] {
                        if (!Dialog || !Dialog->isVisible())
                            W->hide();
                    },
                    Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QFileDialog> FDialog;
};
} // namespace

bool ExecFileDialog(QFileDialog &Dialog)
{
    if (FileHook())
        return FileHook()(Dialog);
    // The dialogs are kept and shown again: no popup of theirs may outlive
    // a closing, however it was left open.
    TClosedDialogPopups *Guard = nullptr;
    for (QObject *C : Dialog.children())
        if ((Guard = dynamic_cast<TClosedDialogPopups *>(C)))
            break;
    if (!Guard)
        Guard = new TClosedDialogPopups(Dialog);
    for (QWidget *P : DialogPopups(Dialog))
        P->installEventFilter(Guard);
    const bool Ok = Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty();
    for (QWidget *P : DialogPopups(Dialog))
        P->hide();
    return Ok;
}

void SetMsgBoxHook(TMsgBoxHook Hook) { MsgHook() = std::move(Hook); }
void SetFileDialogHook(TFileDialogHook Hook) { FileHook() = std::move(Hook); }

void SetApplicationTitle(const QString &T) { Title() = T; }
QString ApplicationTitle() { return Title(); }

void ShowExceptionMessage(const QString &Message)
{
    if (Message.isEmpty())
        return;
    SystemMessageBox(Message, ApplicationTitle(), TMsgDlgType::mtError);
}

int GuardDepth() { return GDepth; }

detail::TGuardScope::TGuardScope(const QObject *Context) : FStyle(MsgBoxStyleOf(Context))
{
    if (FStyle == TMsgBoxStyle::Russian)
        FWindow = WindowOf(Context);
    ++GDepth;
}

void detail::TGuardScope::ShowException(const QString &Message) const
{
    if (FStyle == TMsgBoxStyle::English) {
        ShowExceptionMessage(Message);
        return;
    }
    // An empty message belongs to a failure that was reported already.
    if (Message.isEmpty())
        return;
    StyledMessageDlg(FWindow.data(), FStyle, Message, TMsgDlgType::mtError, mbOK);
}
detail::TGuardScope::~TGuardScope() { --GDepth; }
