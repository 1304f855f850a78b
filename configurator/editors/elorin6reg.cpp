/*
 * Registers the four Lorin6 editor classes and provides helpers the editors share. RejectInput
 * shows an error and ends the action with EAbort. SelectRowKeeping and KeptValue keep an unlisted
 * value on a drop-down list as a dynamic property, so a later store can read it back. Compact sets
 * tight layout spacing, and InvalidCast raises the platform's cast error.
 */
#include "configurator/editors/elorin6reg.h"
#include "common/exceptions.h"
#include "configurator/editors/elorin6alm.h"
#include "configurator/editors/elorin6dev.h"
#include "configurator/editors/elorin6tac.h"
#include "configurator/editors/elorin6tm.h"
#include "widgets/msgbox.h"
#include "model/clsreg.h"
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QVariant>

void RegisterLorin6Editors()
{
    RegisterEditorClass(TfrmEditLorin6TM::StaticClass());
    RegisterEditorClass(TfrmEditAlmMem::StaticClass());
    RegisterEditorClass(TfrmEditLorin6Device::StaticClass());
    RegisterEditorClass(TfrmEditLorin6Tactic::StaticClass());
}

namespace Lorin6Edit {

namespace {
const char *const kKeptProp = "lorinKeptValue";

} // namespace

void RejectInput(QWidget *Control, const QString &Message)
{
    MessageDlg(Message, TMsgDlgType::mtError, mbOK);
    if (Control)
        Control->setFocus(Qt::OtherFocusReason);
    throw EAbort();
}

void SelectRowKeeping(QComboBox *List, int Row, int Value)
{
    if (Row >= 0 && Row < List->count()) {
        List->setCurrentIndex(Row);
        // A valid row erases any earlier kept value with an invalid QVariant. A row outside the
        // list, such as row 9 of a five-row list, clears the selection and stores Value under the
        // property instead.
        List->setProperty(kKeptProp, QVariant());
    } else {
        List->setCurrentIndex(-1);
        List->setProperty(kKeptProp, Value);
    }
}

int KeptValue(const QComboBox *List, int Fallback)
{
    const QVariant V = List->property(kKeptProp);
    return V.isValid() ? V.toInt() : Fallback;
}

void Compact(QLayout *Layout)
{
    Layout->setContentsMargins(6, 4, 6, 4);
    Layout->setSpacing(3);
}

void InvalidCast()
{
    throw Exception(QStringLiteral("Invalid class typecast"));
}

} // namespace Lorin6Edit
