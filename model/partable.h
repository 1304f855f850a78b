#pragma once
// The stored parameters of an element class as one table. Each row gives a
// parameter's number, how it is stored and the field it holds; SaveParams
// writes the rows in table order and LoadParams reads the same rows back, so
// a class names each of its numbers once.
#include "model/devlib.h"
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

// How a row is stored, and what loading makes of it.
enum class TParKind : uint8_t {
    Byte,        // a byte; required
    Word,        // a word; required
    Int,         // an integer; required
    Str,         // a string; required
    OptionalStr, // a string; missing, or of another type, it loads as ""
    LaterWord,   // a word stored again under a number that an earlier row
                 // uses: loading takes the second parameter of that number;
                 // missing, or of another type, it loads as 0
    WordPair,    // a 32-bit value as two words: the low word under the row's
                 // number, the high word under the next number; both required
    Block,       // a binary block of the field's size; required. A longer
                 // stored block is cut to the field, a shorter one replaces
                 // only the bytes it holds
    ZeroedBlock, // as Block, but the bytes a shorter block does not hold load
                 // as 0
    Text,        // a binary block of any size up to 65535 bytes, given whole;
                 // required
};

// A row's value on its way between the field and the parameter: the byte,
// word, integer, 32-bit pair, string or block of the row's kind.
using TParValue = std::variant<uint8_t, uint16_t, int32_t, uint32_t, QString, QByteArray>;

// The parameters that hold Value under the row's number, appended to List.
void AppendFieldPars(TCfgParList &List, uint16_t ID, TParKind Kind, const TParValue &Value);
// The stored value of a row. Current is the field's value now: a block keeps
// its size, and a Block the bytes that a shorter stored block leaves. A
// missing or mistyped required parameter raises, as TakePar and the readers
// of TCfgPar do.
TParValue ReadFieldPars(const TCfgParList &List, uint16_t ID, TParKind Kind, const TParValue &Current);

template <typename Cell>
struct TParField {
    uint16_t ID;
    TParKind Kind;
    TParValue (*Get)(const Cell &);
    void (*Set)(Cell &, const TParValue &);
};

template <typename Cell>
using TParFields = std::span<const TParField<Cell>>;

template <typename Cell>
void SaveFields(TParFields<Cell> Fields, const Cell &C, TCfgParList &List)
{
    for (const TParField<Cell> &F : Fields)
        AppendFieldPars(List, F.ID, F.Kind, F.Get(C));
}

// Reads the value of every row, in table order, and changes nothing; the
// first missing or mistyped parameter raises.
template <typename Cell>
std::vector<TParValue> ReadFields(TParFields<Cell> Fields, const TCfgParList &List, const Cell &C)
{
    std::vector<TParValue> Values;
    Values.reserve(Fields.size());
    for (const TParField<Cell> &F : Fields)
        Values.push_back(ReadFieldPars(List, F.ID, F.Kind, F.Get(C)));
    return Values;
}

// Stores the values that ReadFields gave into their fields.
template <typename Cell>
void AssignFields(TParFields<Cell> Fields, Cell &C, const std::vector<TParValue> &Values)
{
    for (size_t I = 0; I < Fields.size(); ++I)
        Fields[I].Set(C, Values[I]);
}

// Reads every row, then stores them all.
template <typename Cell>
void LoadFields(TParFields<Cell> Fields, const TCfgParList &List, Cell &C)
{
    AssignFields(Fields, C, ReadFields(Fields, List, C));
}

// Reads every row, lets LoadBase load the inherited parameters, and only then
// stores the rows: a failure on either side leaves the rows' fields as they
// were.
template <typename Cell, typename LoadBaseFn>
void LoadFieldsAround(TParFields<Cell> Fields, const TCfgParList &List, Cell &C, LoadBaseFn &&LoadBase)
{
    const std::vector<TParValue> Values = ReadFields(Fields, List, C);
    LoadBase();
    AssignFields(Fields, C, Values);
}

// Reads and stores row after row: a missing parameter raises with the rows
// before it already stored.
template <typename Cell>
void LoadFieldsInTurn(TParFields<Cell> Fields, const TCfgParList &List, Cell &C)
{
    for (const TParField<Cell> &F : Fields)
        F.Set(C, ReadFieldPars(List, F.ID, F.Kind, F.Get(C)));
}

// ---------------------------------------------------------------------------
// Building the rows of a class's table

// The alternative of TParValue that a kind carries.
template <TParKind K>
using TParKindValue = std::conditional_t<
    K == TParKind::Byte, uint8_t,
    std::conditional_t<
        K == TParKind::Word || K == TParKind::LaterWord, uint16_t,
        std::conditional_t<K == TParKind::Int, int32_t,
                           std::conditional_t<K == TParKind::WordPair, uint32_t,
                                              std::conditional_t<K == TParKind::Str || K == TParKind::OptionalStr,
                                                                 QString, QByteArray>>>>>;

// A field's value as the row's kind carries it, and back. A byte array field
// travels as a block of its size; other fields convert to and from the kind's
// type (a byte field stored as a word loads its low byte).
template <typename V, typename T>
V ToParValue(const T &Field)
{
    if constexpr (std::is_same_v<V, QByteArray> && !std::is_same_v<T, QByteArray>)
        return QByteArray(reinterpret_cast<const char *>(Field.data()), qsizetype(Field.size()));
    else
        return V(Field);
}

template <typename V, typename T>
void FromParValue(const V &Value, T &Field)
{
    if constexpr (std::is_same_v<V, QByteArray> && !std::is_same_v<T, QByteArray>)
        std::memcpy(Field.data(), Value.constData(), std::min(size_t(Value.size()), Field.size()));
    else
        Field = static_cast<T>(Value);
}

// Rows of the table of Cell; the lambdas given are captureless.
template <typename Cell>
struct TParRows {
    // A data member: Member<TParKind::Word, &TClass::FNumber>(100).
    template <TParKind K, auto Field>
    static constexpr TParField<Cell> Member(uint16_t ID)
    {
        using V = TParKindValue<K>;
        return {ID, K, [](const Cell &C) -> TParValue { return ToParValue<V>(C.*Field); },
                [](Cell &C, const TParValue &Value) { FromParValue(std::get<V>(Value), C.*Field); }};
    }

    // A field that Access reaches, given the element (for example one field
    // of an array element): [](auto &C) -> auto & { return C.FRele[0].Mode; }.
    template <TParKind K, typename Access>
    static constexpr TParField<Cell> Ref(uint16_t ID, Access)
    {
        using V = TParKindValue<K>;
        return {ID, K, [](const Cell &C) -> TParValue { return ToParValue<V>(Access{}(C)); },
                [](Cell &C, const TParValue &Value) { FromParValue(std::get<V>(Value), Access{}(C)); }};
    }

    // A value that Get computes from the element and Set stores back, for
    // fields kept in another form than the stored one.
    template <TParKind K, typename GetFn, typename SetFn>
    static constexpr TParField<Cell> Computed(uint16_t ID, GetFn, SetFn)
    {
        using V = TParKindValue<K>;
        return {ID, K, [](const Cell &C) -> TParValue { return V(GetFn{}(C)); },
                [](Cell &C, const TParValue &Value) { SetFn{}(C, std::get<V>(Value)); }};
    }
};
