#pragma once
// The editor of a Lorin6 tactic's Touch Memory key table (class ID 104):
// eight key rows (code, group, master, read at power-up) and the lock flags
// of the two groups. One form serves the key tables of both tactics.
#include "configurator/editors/edtempl.h"
#include "model/lorin6.h"
#include <array>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;

class TfrmEditLorin6TM : public TfrmClassEditTemplate {
    Q_OBJECT
    LORIN_EDITOR_CLASS
public:
    explicit TfrmEditLorin6TM(QWidget *Owner = nullptr);

    static bool CanEdit(int32_t ClassID) { return ClassID == 104; }

    // OnExit of the eight code edits: a text that is not 12 hexadecimal
    // digits is emptied, without a message.
    void tmEditOnExit(QLineEdit *Edit);

    // Components (objectName as the component name); index k-1 is row k.
    QGroupBox *CfgTM = nullptr;
    std::array<QLineEdit *, 8> tmCode{};
    std::array<QComboBox *, 8> tmGroup{};
    std::array<QCheckBox *, 8> tmMaster{};
    std::array<QCheckBox *, 8> tmAckRead{};
    QGroupBox *CfgLock = nullptr;
    QCheckBox *LockG1 = nullptr;
    QCheckBox *LockG2 = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *PopupEdit = nullptr;

protected:
    void LoadFromCell(TCfgCell *Cell) override;
    void SaveToCell(TCfgCell *Cell) override;
    void UpdateControls() override;
    bool eventFilter(QObject *Obj, QEvent *E) override;

private:
    void FormCreate();
    // Row Row (0..7) from and to a key record.
    void LoadKeyRow(int Row, const TLorin6TMKey &Key);
    TLorin6TMKey StoreKeyRow(int Row, const TLorin6TMKey &Stored) const;
};

// The code as the editor shows it: empty when bytes 0..6 are all zero, else
// bytes 1..6 as twelve upper-case hexadecimal digits.
QString KeyCodeToText(const TLorin6TMKey &Key);
// True for a text of exactly 12 hexadecimal digits (either case).
bool KeyCodeTextValid(const QString &Text);
