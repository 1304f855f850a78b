/*
 * Refuses text with any character outside code page 1251 and hands text that fits to the box's
 * earlier validator, which AcceptOnlyCp1251 keeps as the inner one.
 */
#include "widgets/cp1251edit.h"
#include "common/codepage.h"
#include <QLineEdit>

TCp1251Validator::TCp1251Validator(QObject *Parent, const QValidator *Inner) : QValidator(Parent), FInner(Inner) {}

QValidator::State TCp1251Validator::validate(QString &Input, int &Pos) const
{
    if (!FitsCp1251(Input))
        return Invalid;
    return FInner ? FInner->validate(Input, Pos) : Acceptable;
}

void TCp1251Validator::fixup(QString &Input) const
{
    if (FInner)
        FInner->fixup(Input);
}

void AcceptOnlyCp1251(QLineEdit *Edit)
{
    // Checking for an existing TCp1251Validator keeps a second call from wrapping the wrapper; a
    // null box is left alone.
    if (!Edit || qobject_cast<const TCp1251Validator *>(Edit->validator()))
        return;
    Edit->setValidator(new TCp1251Validator(Edit, Edit->validator()));
}
