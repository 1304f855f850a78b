// Whether a Lorin6 panel can run a configuration: the group rules, checked
// per tactic. The first rule that fails raises with its message.
#include "model/lorin6.h"

namespace {

[[noreturn]] void Fail(const QString &Message)
{
    throw Exception(Message);
}

QString Msg(const char *Utf8)
{
    return QString::fromUtf8(Utf8);
}

} // namespace

// The tactic of kind 1 is checked before kind 0, so its errors are the ones reported first.
void TLorin6Device::Validate()
{
    // A device from a damaged base file may lack a tactic: skip it.
    if (TLorin6Tactic *T = TacticByKind(1))
        T->Validate();
    if (TLorin6Tactic *T = TacticByKind(0))
        T->Validate();
}

void TLorin6Tactic::Validate()
{
    // The radio multiplexer and GPRS variants use no zone groups.
    if (const auto *Device = CellCast<TLorin6Device>(FParent))
        if (VariantFlags[Device->Variant()] & (vfRadioMux | vfGPRS))
            return;
    // Groups are checked in order, then the key table; the first failure stops the rest.
    for (int32_t I = 0; I < GroupCount(); ++I)
        Group(I)->Validate();
    if (TLorin6TM *Keys = TM())
        Keys->Validate();
}

void TLorin6Group::Validate()
{
    const auto *Tactic = CellCast<TLorin6Tactic>(FParent);
    const auto *Device = Tactic ? CellCast<TLorin6Device>(Tactic->Parent()) : nullptr;
    const QString Mode = Tactic ? Tactic->GetCaption() : QString();
    const QString Num = QString::number(FNumber);
    // The manual tactic over the "Рута-Центр" protocol.
    const bool R = Device && Device->IsRuta() && Tactic->Kind() != 0;

    if (R && FNumber == 2)
        Fail(Msg("В режиме работы %1 прибор поддерживает только одну группу шлейфов").arg(Mode));
    if (Device && Device->IsOlkhaProtocol() && FNumber == 2)
        Fail(Msg("В режиме работы по протоколу АИУС Ольха прибор поддерживает только одну группу шлейфов"));
    if (R && FEntryDelay != 0)
        Fail(Msg("В режиме работы %1 прибор не поддерживает задержек на вход").arg(Mode));
    if (R && FExitDelay < 20)
        Fail(Msg("В режиме работы %1 задержка на выход должна быть не менее 18 с.").arg(Mode));
    if (ZoneCount() == 0)
        Fail(Msg("Группа %1 (%2) не содержит шлейфов").arg(Num, Mode));

    // Types 2, 6 and 8 count as entry points, 3 and 6 as exit points, and 4 and 7 as entry paths;
    // type 6 counts as both an entry and an exit point.
    int32_t EntryPoints = 0;
    int32_t ExitPoints = 0;
    int32_t EntryPaths = 0;
    for (int32_t I = 0; I < ZoneCount(); ++I) {
        const TLorin6Zone *Z = Zone(I);
        const uint16_t T = Z->Type();
        if (T == 2 || T == 6 || T == 8)
            ++EntryPoints;
        if (T == 3 || T == 6)
            ++ExitPoints;
        if (T == 4 || T == 7)
            ++EntryPaths;
        if (R) {
            if (T != 0 && T != 1 && T != 5)
                Fail(Msg("В режиме работы %1 прибор поддерживает только нормальный шлейф, круглосуточный шлейф и "
                         "шлейф пути выхода")
                         .arg(Mode));
            // Exactly one of output bits 1 and 2 must be set: outputs 2 or 4 pass, 0 or 6 fail,
            // and bit 0 does not matter.
            const bool Relay = Z->Outputs() & 0x02;
            const bool Modem = Z->Outputs() & 0x04;
            if (Relay == Modem)
                Fail(Msg("В режиме работы %1 %2 должен относиться к одному рубежу (либо реле, либо 18 кГц)")
                         .arg(Mode, Z->GetCaption()));
        }
    }
    // These counts are tested only after every zone has passed the per-zone checks.
    if (EntryPoints > 1)
        Fail(Msg("Группа %1 (%2) может иметь максимум одну точку входа").arg(Num, Mode));
    if (ExitPoints > 1)
        Fail(Msg("Группа %1 (%2) может иметь максимум одну точку выхода").arg(Num, Mode));
    if (EntryPaths > 0 && EntryPoints == 0)
        Fail(Msg("В группе %1 (%2) есть путь входа, но нет точки входа").arg(Num, Mode));
}
