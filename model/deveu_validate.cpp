// Expansion-unit panels: the rules by which a configuration is complete and
// consistent. The first rule broken raises its message; nothing changes.
// Each rule throws where it is checked, not through a helper that never
// returns: the sanitizer build does extra work for each call of such a
// function, and a configuration being edited breaks rules all the time.
#include "common/checked.h"
#include "model/deveu.h"
#include <array>

namespace {
constexpr int32_t kSetSlot = 32;
} // namespace

void TCustomEUDevice::Validate()
{
    // Count the groups by number and by indicator, and the zones by the
    // input they sit on (slot 4 × input + sub-input, 32 the panel Set input;
    // a Lorin612 panel's S1 and S2 fall on 24 and 28). A zone on a missing
    // unit's sub-input is refused here.
    // The children are walked directly: going through Group(g) and Zone(z)
    // would look each one up from the start of the list again.
    std::array<int32_t, 33> Numbers{}, Indicators{}, Zones{};
    for (const TCfgCell *GC : FChildren) {
        const auto *G = CellCast<TCustomEUGroup>(GC);
        if (!G)
            continue;
        ++Numbers[size_t(RangeCheck<int32_t>(G->Number(), 0, 32))];
        ++Indicators[size_t(RangeCheck<int32_t>(G->Indicator(), 0, 32))];
        G->ForEachZone([&](const TCustomEUZone *Z) {
            if (Z->IsSetInput()) {
                ++Zones[kSetSlot];
                return;
            }
            const int32_t In = Z->InputOf();
            const int32_t Sub = Z->SubInputOf();
            if (!GetEUPresent(In) && Sub != 0)
                throw Exception(QStringLiteral("Шлейф Z%1.%2 подключен к отсутствующему УР").arg(In + 1).arg(Sub + 1));
            // A unit has four sub-inputs; anything else names no slot.
            RangeCheck<int32_t>(Sub, 0, 3);
            ++Zones[size_t(In * 4 + Sub)];
        });
    }

    // No two groups share a number or an indicator, and no two zones an
    // input; checked index by index: number, indicator, zone slot.
    for (int32_t i = 0; i <= 32; ++i) {
        if (Numbers[size_t(i)] > 1)
            throw Exception(QStringLiteral("Несколько групп имеют одинаковый номер %1").arg(i));
        if (Indicators[size_t(i)] > 1)
            throw Exception(QStringLiteral("Несколько групп имеют одинаковый индикатор подтверждения"));
        if (Zones[size_t(i)] > 1) {
            if (i == kSetSlot)
                throw Exception(QStringLiteral("Несколько шлейфов подключены ко входу Set ППК"));
            throw Exception(
                QStringLiteral("Несколько шлейфов подключены ко входу Z%1.%2").arg(i / 4 + 1).arg(i % 4 + 1));
        }
    }

    // АИУС "Ольха" is built either as the object variant (no units, one
    // group numbered 1) or as the flat variant (units on every input).
    if (Protocol() == 1) {
        const int32_t EU = EUPresentCount();
        if (EU != 0 && EU != EUCount())
            throw Exception(
                QStringLiteral("Прибор типа 'Ольха' должен соответствовать объектовому или квартирному варианту"));
        if (EU == 0 && (GroupCount() != 1 || Group(0)->Number() != 1))
            throw Exception(QStringLiteral("В объектовом приборе 'Ольха' должна быть одна группа под номером 1"));
    }

    // A panel without a group of zones guards nothing.
    if (GroupCount() == 0)
        throw Exception(QStringLiteral("Прибор не содержит групп шлейфов"));

    // Then every group's own rules, in list order.
    for (TCfgCell *C : FChildren)
        if (auto *G = CellCast<TCustomEUGroup>(C))
            G->Validate();
}

void TCustomEUGroup::Validate()
{
    const int32_t N = Number();
    const int32_t Count = ZoneCount();
    // At least one zone.
    if (Count == 0)
        throw Exception(QStringLiteral("Группа %1 не содержит шлейфов").arg(N));

    // Count the zones by kind: a Set-type zone is neither a guard zone nor
    // an entry point.
    int32_t SetZones = 0, GuardZones = 0, EntryPoints = 0;
    ForEachZone([&](const TCustomEUZone *Z) {
        if (Z->Type() == 2) {
            ++SetZones;
        } else {
            ++GuardZones;
            if (Z->Attribute() == 2)
                ++EntryPoints;
        }
    });

    // Arming by key (TM) takes no Set zone; the other arm types take one.
    if (ArmType() == 1) {
        if (SetZones > 0)
            throw Exception(QStringLiteral("Группа %1 имеет тип взятия/снятия TM, поэтому шлейф Set не нужен").arg(N));
    } else {
        if (SetZones == 0)
            throw Exception(QStringLiteral("Отстуствует шлейф Set в группе %1").arg(N));
        if (SetZones > 1)
            throw Exception(QStringLiteral("В группе %1 несколько шлейфов типа Set").arg(N));
    }
    // At most one entry point.
    if (EntryPoints > 1)
        throw Exception(QStringLiteral("Группа %1 содержит несколько точек входа").arg(N));
    // At least one guard zone.
    if (GuardZones == 0)
        throw Exception(QStringLiteral("Группа %1 не содержит охранных шлейфов").arg(N));

    // АИУС "Ольха": the rules of its object and flat variants; these need
    // the device.
    const TCustomEUDevice &Dev = Device();
    if (Dev.Protocol() != 1)
        return;
    if (Dev.EUPresentCount() == 0) {
        ForEachZone([](const TCustomEUZone *Z) {
            if (Z->Type() == 2 && !Z->IsSetInput())
                throw Exception(QStringLiteral("В приборе типа 'Ольха' шлейфы Z1-Z8 охранные"));
        });
        return;
    }
    // Flat variant: group N is the four sub-inputs of the unit on input N.
    if (Count != 4)
        throw Exception(QStringLiteral("В группе %1 должно быть ровно 4 шлейфа").arg(N));
    ForEachZone([N](const TCustomEUZone *Z) {
        if (Z->InputOf() + 1 != N)
            throw Exception(QStringLiteral("Все шлейфы группы %1 должны быть подключены к УР%1").arg(N));
        if (Z->SubInputOf() == 2 && Z->Attribute() != 1)
            throw Exception(QStringLiteral("В группе %1 шлейф Z%1.3 должен быть круглосуточным").arg(N));
        if (Z->SubInputOf() == 3 && Z->Type() != 2)
            throw Exception(QStringLiteral("В группе %1 шлейф Z%1.4 должен быть типа Set").arg(N));
    });
}
