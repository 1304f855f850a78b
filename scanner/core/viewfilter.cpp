/*
 * Stores the parsed station and panel conditions, tests each telegram against them, and builds the
 * summary text. Each number text is parsed once in Set, so Passes only compares stored values.
 */
#include "scanner/core/viewfilter.h"
#include "common/checked.h"
#include "common/utext.h"
#include <QStringList>

void TViewFilter::TNumberCondition::Set(bool T, const QString &Text)
{
    Ticked = T;
    // No number here makes a ticked condition reject every telegram until the text converts.
    Number = TryStrToInt(Text);
}

void TViewFilter::SetMaster(bool Ticked, const QString &Number)
{
    FMaster.Set(Ticked, Number);
}

void TViewFilter::SetClient(bool Ticked, const QString &Number)
{
    FClient.Set(Ticked, Number);
}

bool TViewFilter::Passes(const TTelegram &T) const
{
    // Status lines skip every condition, so hiding errors or filtering by a number never removes
    // them.
    if (dynamic_cast<const TMessageTlg *>(&T))
        return true;
    return FMaster.Passes(T.GetMaster()) && FClient.Passes(T.GetClient()) && (FShowErrors || !T.HasError());
}

QString TViewFilter::Text() const
{
    QStringList Parts;
    if (FMaster.Ticked && FMaster.Number)
        Parts << U("ПЦО: ") + QString::number(*FMaster.Number);
    if (FClient.Ticked && FClient.Number)
        Parts << U("ППК: ") + QString::number(*FClient.Number);
    if (!FShowErrors)
        Parts << U("Без ошибок");
    return Parts.isEmpty() ? U("Отсутствует") : Parts.join(QStringLiteral(", "));
}
