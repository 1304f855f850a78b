#pragma once
// The base of every element editor. An editor form is never shown as a
// window: all its controls sit on one panel, which is docked beside the
// configuration tree while an element of its kind is selected. The form owns
// the read-only and edit states and the edit protocol with the main window.
#include "model/clsreg.h"
#include <QString>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class TCfgCell;

// What the framework asks of the main window (its single instance).
class TEditorHost {
public:
    virtual ~TEditorHost() = default;
    // Edit mode on the window: OK and Отмена shown as the default and cancel
    // buttons, the configuration tree disabled, page switching and the key
    // map off.
    virtual void BeginEdit() = 0;
    virtual void EndEdit() = 0;
    // Rebuilds the configuration tree after an editor added or removed
    // elements.
    virtual void RefreshConfigTree() = 0;
};

// The main window registers itself here while it exists.
void SetEditorHost(TEditorHost *Host);
TEditorHost *EditorHost();

// The popup menu a control carries (the VCL PopupMenu property): the host
// borrows the docked editor's menu and shows it itself.
QMenu *PopupMenuOf(const QWidget *W);
void SetPopupMenuOf(QWidget *W, QMenu *Menu);

// In the class body of an editor form: its descriptor and virtual access.
#define LORIN_EDITOR_CLASS \
public: \
    static const TEditorClass &StaticClass(); \
    const TEditorClass &EditorClass() const override { return StaticClass(); } \
\
private:

// In its source file: the descriptor, with the class function CanEdit.
#define LORIN_DEFINE_EDITOR_CLASS(Cls, ParentCls, CanEditFn) \
    const TEditorClass &Cls::StaticClass() \
    { \
        static const TEditorClass C{#Cls, &ParentCls::StaticClass(), CanEditFn, \
                                    [](QWidget *Owner) -> TfrmClassEditTemplate * { return new Cls(Owner); }}; \
        return C; \
    }

// Sets a flag for the run of a block and gives back its previous state.
class TFlagScope {
public:
    explicit TFlagScope(bool &Flag) : FFlag(Flag), FOld(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = FOld; }
    TFlagScope(const TFlagScope &) = delete;
    TFlagScope &operator=(const TFlagScope &) = delete;

private:
    bool &FFlag;
    bool FOld;
};

class TfrmClassEditTemplate : public QWidget {
    Q_OBJECT
public:
    // The form constructor; a concrete editor builds its panel in its own
    // constructor and calls SetEditPanel once.
    explicit TfrmClassEditTemplate(QWidget *Owner = nullptr);
    ~TfrmClassEditTemplate() override;

    static const TEditorClass &StaticClass();
    virtual const TEditorClass &EditorClass() const { return StaticClass(); }

    void SetEditPanel(QWidget *Panel);
    QWidget *EditPanel() const { return FEditPanel; }

    // Shows an element read-only.
    void SetCell(TCfgCell *Cell);
    TCfgCell *Cell() const { return FCell; }
    // "Редактировать" (F4): edit mode. The panel's edit boxes then take only
    // characters of code page 1251, the one of base files.
    void BeginEdit();
    // OK: stores the edit; an editor's refusal leaves edit mode on.
    void ApplyEdit();
    // Отмена: drops the edit.
    void CancelEdit();
    bool Editing() const { return FEditing; }

    void Dock(QWidget *Container, QWidget *Host);
    void Undock();
    bool IsDocked() const;
    QWidget *Host() const { return FHost; }
    void SetReadOnly(bool ReadOnly);

    // Run by the editor cache before it frees the form (the VCL OnDestroy
    // handler, while the concrete editor still exists): an edit in progress
    // is cancelled and the panel given back.
    void FormDestroy();

protected:
    virtual void LoadFromCell(TCfgCell *Cell);
    virtual void SaveToCell(TCfgCell *Cell);
    virtual void UpdateControls();

    // The editor's popup menu, carried by its panel and lent to the host
    // while docked. Its first item, EditItem ("Редактировать", F4), starts an
    // edit; the editor adds its own items after it.
    QMenu *CreatePopupMenu(QWidget *Panel, QAction *&EditItem,
                           const QString &EditItemName = QStringLiteral("PopupEdit"),
                           const QString &Caption = QString());

    // Set while the editor loads or updates its controls: the change
    // handlers that these changes raise return at once.
    bool Updating() const { return FUpdating; }
    // Keep the result for the run of the block that fills the controls.
    [[nodiscard]] TFlagScope UpdatingScope() { return TFlagScope(FUpdating); }

private:
    // Back to read-only, the element shown as stored, the focus on the host.
    void LeaveEditMode();
    void FocusHost();
    void LendMenu(QWidget *To, QMenu *Menu);
    void TakeMenuBack(QWidget *From, QMenu *Menu);

    bool FEditing = false;
    bool FUpdating = false;
    QWidget *FEditPanel = nullptr;
    QWidget *FHost = nullptr;
    TCfgCell *FCell = nullptr;
};

// Greys out a control the way every editor does: edit boxes and combo boxes
// change their colour, group boxes their font colour, and the labels whose
// focus control it is follow its enabled state.
void SetControlEnabled(QWidget *Control, bool Enabled);

// Limits what the user may type into an edit to MaxLength characters. A
// longer text set by code with SetLimitedText stays whole (and may only be
// shortened by the user), so that a store never writes a silently cut value.
void SetTypingLimit(QLineEdit *Edit, int MaxLength);
void SetLimitedText(QLineEdit *Edit, const QString &Text);

// Controls as the editors make them: a drop-down list (no typing) named
// Name, and a label whose focus control is Buddy (it follows that control's
// enabled state), or none.
QComboBox *NewList(QWidget *Parent, const char *Name, int VisibleRows = 10);
QLabel *NewLabel(QWidget *Parent, const QString &Text, QWidget *Buddy = nullptr, const char *Name = nullptr);
