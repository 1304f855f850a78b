#include "configurator/editors/edtempl.h"
#include "common/exceptions.h"
#include "common/utext.h"
#include "widgets/cp1251edit.h"
#include "widgets/msgbox.h"
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QVariant>
#include <algorithm>

namespace {
TEditorHost *GHost = nullptr;
const char *const kPopupProp = "lorinPopupMenu";
// Set on an editor's panel: the form that owns the controls on it, also while
// the panel is docked elsewhere.
const char *const kOwnerProp = "lorinOwnerForm";
// Set on an edit by SetTypingLimit: the length the user may type.
const char *const kLimitProp = "lorinTypingLimit";
} // namespace

void SetEditorHost(TEditorHost *Host) { GHost = Host; }
TEditorHost *EditorHost() { return GHost; }

QMenu *PopupMenuOf(const QWidget *W)
{
    if (!W)
        return nullptr;
    return qobject_cast<QMenu *>(W->property(kPopupProp).value<QObject *>());
}

void SetPopupMenuOf(QWidget *W, QMenu *Menu)
{
    if (W)
        W->setProperty(kPopupProp, QVariant::fromValue<QObject *>(Menu));
}

const TEditorClass &TfrmClassEditTemplate::StaticClass()
{
    // The root of the editor registry answers only for class ID 0, which no
    // element has.
    static const TEditorClass C{"TfrmClassEditTemplate", nullptr, [](int32_t ID) { return ID == 0; },
                                [](QWidget *Owner) -> TfrmClassEditTemplate * {
                                    return new TfrmClassEditTemplate(Owner);
                                }};
    return C;
}

TfrmClassEditTemplate::TfrmClassEditTemplate(QWidget *Owner) : QWidget(Owner, Qt::Window)
{
    setAttribute(Qt::WA_DontShowOnScreen);
}

TfrmClassEditTemplate::~TfrmClassEditTemplate()
{
    // The cache runs FormDestroy first; this only covers a form freed
    // otherwise, which must still not leave its panel in the container.
    if (IsDocked())
        Undock();
}

void TfrmClassEditTemplate::SetEditPanel(QWidget *Panel)
{
    if (FEditPanel)
        throw Exception(QStringLiteral("can not be called twice"));
    FEditPanel = Panel;
    if (Panel)
        Panel->setProperty(kOwnerProp, QVariant::fromValue<QObject *>(this));
}

void TfrmClassEditTemplate::LoadFromCell(TCfgCell *) {}
void TfrmClassEditTemplate::SaveToCell(TCfgCell *) {}
void TfrmClassEditTemplate::UpdateControls() {}

QMenu *TfrmClassEditTemplate::CreatePopupMenu(QWidget *Panel, QAction *&EditItem, const QString &EditItemName,
                                              const QString &Caption)
{
    auto *Menu = new QMenu(this);
    Menu->setObjectName(QStringLiteral("PopupMenu"));
    EditItem = Menu->addAction(Caption.isNull() ? U("Редактировать") : Caption);
    EditItem->setObjectName(EditItemName);
    EditItem->setShortcut(QKeySequence(Qt::Key_F4));
    GuardedConnect(EditItem, &QAction::triggered, this, &TfrmClassEditTemplate::BeginEdit);
    SetPopupMenuOf(Panel, Menu);
    return Menu;
}

void TfrmClassEditTemplate::SetCell(TCfgCell *Cell)
{
    if (FEditing)
        CancelEdit();
    FCell = Cell;
    LoadFromCell(Cell);
    UpdateControls();
    SetReadOnly(true);
    FEditing = false;
    if (FHost) {
        QMenu *Menu = PopupMenuOf(FHost);
        // A menu with a Tag other than 0 wants to adjust its items to the
        // element just shown (its OnPopup, run without a sender).
        if (Menu && Menu->property("Tag").toInt() != 0)
            emit Menu->aboutToShow();
    }
}

void TfrmClassEditTemplate::BeginEdit()
{
    if (FEditing)
        CancelEdit();
    if (GHost)
        GHost->BeginEdit();
    // An element's texts are stored in base files in code page 1251, where
    // any other character would turn into "?" unseen. Every edit box of the
    // panel (also one an editor added since its last edit) takes only what
    // that page holds; numbers and key codes need nothing else.
    if (FEditPanel)
        for (QLineEdit *Edit : FEditPanel->findChildren<QLineEdit *>())
            AcceptOnlyCp1251(Edit);
    SetReadOnly(false);
    LoadFromCell(FCell);
    UpdateControls();
    FEditing = true;
    if (!FEditPanel)
        return;
    // The first control in tab order that can take the focus.
    QWidget *W = FEditPanel;
    for (W = W->nextInFocusChain(); W && W != FEditPanel; W = W->nextInFocusChain()) {
        if (!FEditPanel->isAncestorOf(W))
            continue;
        if ((W->focusPolicy() & Qt::TabFocus) && W->isEnabled() && W->isVisibleTo(FEditPanel)) {
            W->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

void TfrmClassEditTemplate::ApplyEdit()
{
    if (!FCell)
        throw Exception(QStringLiteral("no cell defined"));
    SaveToCell(FCell);
    LeaveEditMode();
}

void TfrmClassEditTemplate::CancelEdit() { LeaveEditMode(); }

void TfrmClassEditTemplate::LeaveEditMode()
{
    if (GHost)
        GHost->EndEdit();
    LoadFromCell(FCell);
    UpdateControls();
    SetReadOnly(true);
    FEditing = false;
    FocusHost();
}

void TfrmClassEditTemplate::FocusHost()
{
    if (FHost && FHost->isEnabled() && FHost->isVisible())
        FHost->setFocus(Qt::OtherFocusReason);
}

void TfrmClassEditTemplate::LendMenu(QWidget *To, QMenu *Menu)
{
    SetPopupMenuOf(To, Menu);
    if (!To || !Menu)
        return;
    // The menu's shortcuts (F4, Del, Ins) act while the host has the focus.
    for (QAction *A : Menu->actions()) {
        A->setShortcutContext(Qt::WidgetShortcut);
        To->addAction(A);
    }
}

void TfrmClassEditTemplate::TakeMenuBack(QWidget *From, QMenu *Menu)
{
    SetPopupMenuOf(From, nullptr);
    if (!From || !Menu)
        return;
    for (QAction *A : Menu->actions())
        From->removeAction(A);
}

void TfrmClassEditTemplate::Dock(QWidget *Container, QWidget *Host)
{
    if (IsDocked())
        Undock();
    if (!FEditPanel || !Container)
        return;
    Container->hide();
    FEditPanel->setParent(Container);
    FEditPanel->setGeometry(0, 0, Container->width(), Container->height());
    // The panel fills the container also when the container is laid out
    // later.
    if (!Container->layout()) {
        auto *L = new QVBoxLayout(Container);
        L->setContentsMargins(0, 0, 0, 0);
        L->setSpacing(0);
    }
    Container->layout()->addWidget(FEditPanel);
    FHost = Host;
    QMenu *Menu = PopupMenuOf(FEditPanel);
    LendMenu(Host, Menu);
    SetPopupMenuOf(FEditPanel, nullptr);
    Container->show();
    FEditPanel->show();
    FEditPanel->setEnabled(true);
}

void TfrmClassEditTemplate::Undock()
{
    if (!IsDocked())
        return;
    QWidget *Container = FEditPanel->parentWidget();
    if (Container) {
        Container->hide();
        if (Container->layout())
            Container->layout()->removeWidget(FEditPanel);
    }
    QMenu *Menu = PopupMenuOf(FHost);
    SetPopupMenuOf(FEditPanel, Menu);
    TakeMenuBack(FHost, Menu);
    FHost = nullptr;
    FEditPanel->setParent(this);
}

bool TfrmClassEditTemplate::IsDocked() const
{
    return FEditPanel && FEditPanel->parentWidget() != this;
}

void TfrmClassEditTemplate::SetReadOnly(bool ReadOnly)
{
    if (FEditPanel)
        FEditPanel->setEnabled(!ReadOnly);
}

void TfrmClassEditTemplate::FormDestroy()
{
    if (FEditing)
        CancelEdit();
    if (IsDocked())
        Undock();
}

// ---------------------------------------------------------------------------

void SetControlEnabled(QWidget *Control, bool Enabled)
{
    if (!Control)
        return;
    Control->setEnabled(Enabled);
    const QPalette AppPal = QApplication::palette();
    if (qobject_cast<QLineEdit *>(Control) || qobject_cast<QAbstractSpinBox *>(Control) ||
        qobject_cast<QComboBox *>(Control)) {
        QPalette P = Control->palette();
        const QColor C = Enabled ? AppPal.color(QPalette::Active, QPalette::Base)
                                 : AppPal.color(QPalette::Active, QPalette::Button);
        for (auto G : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            P.setColor(G, QPalette::Base, C);
        Control->setPalette(P);
    } else if (qobject_cast<QGroupBox *>(Control)) {
        QPalette P = Control->palette();
        const QColor C = Enabled ? QColor(Qt::black) : AppPal.color(QPalette::Disabled, QPalette::Text);
        // The active states only: the labels inside take the group box's
        // palette, and a disabled one must keep the grey of disabled text.
        for (auto G : {QPalette::Active, QPalette::Inactive})
            P.setColor(G, QPalette::WindowText, C);
        Control->setPalette(P);
    }
    // The labels among the components of the control's owner: an editor's
    // panel (wherever it is docked) or else the control's window.
    QWidget *Root = nullptr;
    for (QWidget *W = Control; W; W = W->parentWidget())
        if (W->property(kOwnerProp).isValid()) {
            Root = W;
            break;
        }
    if (!Root)
        Root = Control->window();
    for (QLabel *L : Root->findChildren<QLabel *>())
        if (L->buddy() == Control)
            L->setEnabled(Enabled);
}

void SetTypingLimit(QLineEdit *Edit, int MaxLength)
{
    // The edit's own limit stays at the length of a longer text, so that it
    // is not cut, and follows it down as the user shortens it.
    Edit->setProperty(kLimitProp, MaxLength);
    Edit->setMaxLength(MaxLength);
    QObject::connect(Edit, &QLineEdit::textChanged, Edit, [Edit, MaxLength](const QString &S) {
        Edit->setMaxLength(std::max(MaxLength, int(S.size())));
    });
}

void SetLimitedText(QLineEdit *Edit, const QString &Text)
{
    const QVariant Limit = Edit->property(kLimitProp);
    if (Limit.isValid())
        Edit->setMaxLength(std::max(Limit.toInt(), int(Text.size())));
    Edit->setText(Text);
}

QComboBox *NewList(QWidget *Parent, const char *Name, int VisibleRows)
{
    auto *L = new QComboBox(Parent);
    L->setObjectName(QString::fromLatin1(Name));
    L->setEditable(false);
    L->setMaxVisibleItems(VisibleRows);
    return L;
}

QLabel *NewLabel(QWidget *Parent, const QString &Text, QWidget *Buddy, const char *Name)
{
    auto *L = new QLabel(Text, Parent);
    if (Name)
        L->setObjectName(QString::fromLatin1(Name));
    if (Buddy)
        L->setBuddy(Buddy);
    return L;
}
