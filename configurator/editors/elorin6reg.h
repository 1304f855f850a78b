#pragma once
// The element editors of the Lorin6 family: key table, alarm memory, device
// and tactic; and the small helpers they share.
#include <QString>

class QComboBox;
class QLayout;
class QWidget;
class TCfgCell;

// Registers TfrmEditLorin6TM, TfrmEditAlmMem, TfrmEditLorin6Device and
// TfrmEditLorin6Tactic, in this order, in the editor registry. Idempotent.
void RegisterLorin6Editors();

namespace Lorin6Edit {
// The editors' refusal of an input: the message in an error box with an OK
// button, the focus on the offending control, then an exception with an
// empty message (the main window shows nothing more).
[[noreturn]] void RejectInput(QWidget *Control, const QString &Message);

// Selects Row of a drop-down list. A value that has no row shows no
// selection and is kept with the list, so that storing without a choice of
// the user writes the value back unchanged (see KeptValue).
void SelectRowKeeping(QComboBox *List, int Row, int Value);
// The value kept by SelectRowKeeping for a list without selection; Fallback
// when none was kept.
int KeptValue(const QComboBox *List, int Fallback);


// Tight margins and spacing: the editors share the window's page with the
// configuration tree.
void Compact(QLayout *Layout);

// The platform's invalid-cast error for an element of the wrong class.
[[noreturn]] void InvalidCast();
} // namespace Lorin6Edit
