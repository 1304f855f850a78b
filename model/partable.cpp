// Writing and reading the rows of a parameter table.
#include "model/partable.h"
#include "common/exceptions.h"

// Appends one parameter for each row, or two for a WordPair. std::get throws
// std::bad_variant_access when Value does not carry the alternative that the kind expects.
void AppendFieldPars(TCfgParList &List, uint16_t ID, TParKind Kind, const TParValue &Value)
{
    switch (Kind) {
    case TParKind::Byte:
        List.push_back(TCfgPar::CreateByte(std::get<uint8_t>(Value), ID));
        return;
    case TParKind::Word:
    // A LaterWord is written like any word; only loading treats it differently, by taking the
    // second parameter under the number.
    case TParKind::LaterWord:
        List.push_back(TCfgPar::CreateWord(std::get<uint16_t>(Value), ID));
        return;
    case TParKind::Int:
        List.push_back(TCfgPar::CreateInt(std::get<int32_t>(Value), ID));
        return;
    case TParKind::Str:
    case TParKind::OptionalStr:
        List.push_back(TCfgPar::CreateStr(std::get<QString>(Value), ID));
        return;
    case TParKind::WordPair: {
        const uint32_t Pair = std::get<uint32_t>(Value);
        // Example: Pair 0x00030002 writes word 2 under ID and word 3 under ID + 1.
        List.push_back(TCfgPar::CreateWord(uint16_t(Pair), ID));
        List.push_back(TCfgPar::CreateWord(uint16_t(Pair >> 16), ID + 1));
        return;
    }
    case TParKind::Block:
    case TParKind::ZeroedBlock:
    // All three block kinds write the whole byte array; they differ only when loading.
    case TParKind::Text: {
        const QByteArray &B = std::get<QByteArray>(Value);
        List.push_back(TCfgPar::CreateBin(B.constData(), int32_t(B.size()), ID));
        return;
    }
    }
}

namespace {

// The word of the second parameter with that number; 0 when there is none
// (or it is not a word).
uint16_t SecondWord(const TCfgParList &List, uint16_t ID)
{
    // Every parameter with this ID counts in list order, whatever its type, so a first parameter
    // of another type still takes the first place.
    int Seen = 0;
    for (const auto &P : List) {
        if (P->ID() != ID)
            continue;
        if (++Seen == 2)
            return P->Type() == TCfgPar::ptWord ? P->AsWord() : 0;
    }
    return 0;
}

} // namespace

TParValue ReadFieldPars(const TCfgParList &List, uint16_t ID, TParKind Kind, const TParValue &Current)
{
    switch (Kind) {
    case TParKind::Byte:
        // Required kinds go through TakePar; OptionalStr and LaterWord look the parameter up
        // without raising when it is absent.
        return TCfgCell::TakePar(List, ID).AsByte();
    case TParKind::Word:
        return TCfgCell::TakePar(List, ID).AsWord();
    case TParKind::Int:
        return TCfgCell::TakePar(List, ID).AsInt();
    case TParKind::Str:
        return TCfgCell::TakePar(List, ID).AsStr();
    case TParKind::OptionalStr: {
        const TCfgPar *P = TCfgCell::FindPar(List, ID);
        return P && P->Type() == TCfgPar::ptStr ? P->AsStr() : QString();
    }
    case TParKind::LaterWord:
        return SecondWord(List, ID);
    case TParKind::WordPair: {
        const uint16_t Low = TCfgCell::TakePar(List, ID).AsWord();
        const uint16_t High = TCfgCell::TakePar(List, uint16_t(ID + 1)).AsWord();
        return uint32_t(Low) | (uint32_t(High) << 16);
    }
    case TParKind::Block:
    case TParKind::ZeroedBlock: {
        // The size comes from Current, so the loaded block keeps the field's length whatever size
        // was stored; ReadBin is given that length.
        const qsizetype Size = std::get<QByteArray>(Current).size();
        // Block starts from the field's present bytes and ZeroedBlock from zeros, so bytes that a
        // shorter stored block leaves keep their old value or become 0.
        QByteArray B = Kind == TParKind::Block ? std::get<QByteArray>(Current) : QByteArray(Size, '\0');
        TCfgCell::TakePar(List, ID).ReadBin(B.data(), int32_t(Size));
        return B;
    }
    case TParKind::Text: {
        const TCfgPar &P = TCfgCell::TakePar(List, ID);
        // The size is checked before any byte is copied.
        if (P.Size() > 65535)
            throw ERangeError();
        const char *Data = reinterpret_cast<const char *>(P.Data());
        // A null data pointer gives an empty array instead of being read.
        return QByteArray(Data, Data ? P.Size() : 0);
    }
    }
    // Reached only with a Kind outside the enumerators; a default variant then holds a uint8_t 0.
    return TParValue();
}
