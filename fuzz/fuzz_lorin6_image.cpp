// Decodes arbitrary Lorin6 EEPROM images. Input: up to 256 image bytes
// (zero-filled beyond the input); the CRC byte is recomputed so that the
// decoder gets past its first check, unless a 257th byte with bit 0 set asks
// to keep the input's own CRC byte.
//
// Checked:
// - the decoder raises only the system's exceptions, and a failed decode
//   leaves the default tree;
// - whatever decodes also encodes, except a channel check period that the
//   image's n and m give beyond what the encoder can write;
// - the re-encoded image decodes to the same tree, up to what the image
//   keeps by design (the alarm memory is the panel's, the "Рута-Центр" relay
//   is fixed, the channel check period and the 16-byte GSM texts are cut to
//   what the encoder writes, and a used key of group 1 with a zero code and
//   no flags is an empty slot in the image: its slot differed from zero only
//   in the unused bits 4-5 of byte 0), and that tree is a fixed point of
//   encoding and decoding (its image too, but for the period's n, m form).
#include "common/crc.h"
#include "model/lorin6.h"
#include "tests/model/lorin6_testutil.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace lorin6test;

namespace {

[[noreturn]] void Fail(const char *What, const QString &Detail = QString())
{
    std::fprintf(stderr, "fuzz_lorin6_image: %s\n%s\n", What, Detail.toUtf8().constData());
    std::abort();
}

// Whether two trees hold the same: the same classes in the same places, the
// same names and hidden flags, and the same values of every field that the
// tree's text form (lorin6test::Dump) shows, read through the same getters.
// Compared directly, so that no text is built unless a check fails.
bool SameCell(const TCfgCell &A, const TCfgCell &B);

bool SameChildren(const TCfgCell &A, const TCfgCell &B)
{
    const auto &CA = A.Children();
    const auto &CB = B.Children();
    if (CA.size() != CB.size())
        return false;
    for (size_t I = 0; I < CA.size(); ++I)
        if (!SameCell(*CA[I], *CB[I]))
            return false;
    return true;
}

bool SameFields(const TCfgCell &A, const TCfgCell &B)
{
    if (auto *Z = CellCast<TLorin6Zone>(&A)) {
        auto *Y = static_cast<const TLorin6Zone *>(&B);
        return Z->Number() == Y->Number() && Z->Type() == Y->Type() && Z->Outputs() == Y->Outputs();
    }
    if (auto *G = CellCast<TLorin6Group>(&A)) {
        auto *H = static_cast<const TLorin6Group *>(&B);
        return G->Number() == H->Number() && G->ArmType() == H->ArmType() && G->EntryDelay() == H->EntryDelay() &&
               G->ExitDelay() == H->ExitDelay();
    }
    if (auto *T = CellCast<TLorin6TM>(&A)) {
        auto *U = static_cast<const TLorin6TM *>(&B);
        for (int K = 1; K <= TLorin6TM::KeyCount; ++K)
            if (!(T->GetTM(K) == U->GetTM(K)))
                return false;
        return T->GetTMLock(0) == U->GetTMLock(0) && T->GetTMLock(1) == U->GetTMLock(1);
    }
    if (auto *M = CellCast<TLorin6AlmMem>(&A))
        return M->Events() == static_cast<const TLorin6AlmMem *>(&B)->Events();
    if (auto *T = CellCast<TLorin6Tactic>(&A)) {
        auto *U = static_cast<const TLorin6Tactic *>(&B);
        if (T->Kind() != U->Kind() || T->TamperOutputs() != U->TamperOutputs())
            return false;
        for (int I = 1; I <= 2; ++I)
            if (T->GetReleMode(I) != U->GetReleMode(I) || T->GetReleTime(I) != U->GetReleTime(I) ||
                T->GetReleWatch(I) != U->GetReleWatch(I))
                return false;
        return true;
    }
    if (auto *D = CellCast<TLorin6Device>(&A)) {
        auto *E = static_cast<const TLorin6Device *>(&B);
        for (int K = 1; K <= 4; ++K)
            if (D->GetRetrans(K) != E->GetRetrans(K))
                return false;
        return D->Text2() == E->Text2() && D->Text3() == E->Text3() && D->Variant() == E->Variant() &&
               D->Protocol() == E->Protocol() && D->PadAddress() == E->PadAddress() &&
               D->NetNumber() == E->NetNumber() && D->ZoneReactionTime() == E->ZoneReactionTime() &&
               D->Address1() == E->Address1() && D->Address2() == E->Address2() &&
               D->ChannelCheckTime() == E->ChannelCheckTime() && D->FalcomPIN() == E->FalcomPIN() &&
               D->PCONumber() == E->PCONumber() && D->SMSCenter() == E->SMSCenter() &&
               D->SubnetCount() == E->SubnetCount() && D->PCO2Address() == E->PCO2Address();
    }
    return true; // the class and its identifier were compared already
}

bool SameCell(const TCfgCell &A, const TCfgCell &B)
{
    return A.ClassID() == B.ClassID() && std::strcmp(A.ClassType().Name, B.ClassType().Name) == 0 &&
           A.Name() == B.Name() && A.Hidden() == B.Hidden() && SameFields(A, B) && SameChildren(A, B);
}

QString Children(const TCfgCell &C)
{
    QStringList L;
    for (const TCfgCell *Ch : C.Children())
        L << Dump(Ch);
    return L.join(QLatin1Char('\n'));
}

// The period that encoding T and decoding it again gives; -1 when T cannot
// be encoded (n would need m above 128).
int64_t ChannelCheckAfterImage(int32_t T)
{
    if (T == 0)
        return 0;
    const int64_t N0 = (int64_t(T) + 16) / 32;
    if (N0 >= 255 * 128)
        return -1;
    int64_t N = N0, M = 1;
    while (N > 254) {
        N /= 2;
        M *= 2;
    }
    return N * M * 32;
}

const TLorin6Device &DefaultDevice()
{
    static const std::unique_ptr<TLorin6Device> D = NewDevice();
    return *D;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TImage I{};
    std::memcpy(I.data(), Data, Size < I.size() ? Size : I.size());
    const bool KeepCrc = Size > 256 && (Data[256] & 1);
    if (!KeepCrc)
        I[239] = Crc8(I.data(), 239);

    auto A = NewDevice();
    try {
        A->EESetData(I.data());
    } catch (const Exception &) {
        if (!SameChildren(*A, DefaultDevice()))
            Fail("a failed decode left another tree",
                 Children(*A) + QStringLiteral("\n--\n") + Children(DefaultDevice()));
        return 0;
    }

    // What the image cannot carry back, applied to the decoded tree.
    const bool Radio = A->Variant() == 5 || A->Variant() == 6;
    const int64_t Period = ChannelCheckAfterImage(A->ChannelCheckTime());
    TImage I2;
    try {
        I2 = Encode(*A);
    } catch (const ERangeError &) {
        if (Radio && Period < 0)
            return 0;
        Fail("a decoded tree does not encode", Dump(A.get()));
    } catch (const Exception &E) {
        Fail("a decoded tree does not encode", E.Message() + QLatin1Char('\n') + Dump(A.get()));
    }
    A->AlmMem()->Clear();
    if (A->IsRuta()) {
        TLorin6Tactic *T = A->TacticByKind(0);
        T->SetReleMode(1, 1);
        T->SetReleTime(1, 18);
        T->SetReleWatch(1, 1);
    }
    if (Radio)
        A->SetChannelCheckTime(int32_t(Period));
    if (A->Variant() == 8) {
        A->SetPCONumber(A->PCONumber().left(15));
        A->SetSMSCenter(A->SMSCenter().left(15));
    }

    for (int Automated : {1, 0}) {
        TLorin6TM *Keys = A->TacticByKind(Automated)->TM();
        for (int K = 1; K <= TLorin6TM::KeyCount; ++K) {
            const TLorin6TMKey Key = Keys->GetTM(K);
            TLorin6TMKey Zero;
            Zero.Group = 0;
            if (Key == Zero)
                Keys->SetTM(K, TLorin6TMKey());
        }
    }

    auto B = NewDevice();
    try {
        B->EESetData(I2.data());
    } catch (const Exception &E) {
        Fail("a re-encoded image does not decode", E.Message());
    }
    if (!SameCell(*B, *A))
        Fail("the re-encoded image decodes to another tree", Dump(A.get()) + QStringLiteral("\n--\n") + Dump(B.get()));
    const TImage I3 = Encode(*B);
    auto C = NewDevice();
    C->EESetData(I3.data());
    if (!SameCell(*C, *B))
        Fail("a second round trip changes the tree", Dump(B.get()) + QStringLiteral("\n--\n") + Dump(C.get()));
    // The image is a fixed point too, except that one channel check period
    // has more than one n, m form (127*64 and 254*32).
    if (!Radio && I3 != I2)
        Fail("encoding the decoded tree again gives another image",
             Hex(I2.data(), 256) + QLatin1Char('\n') + Hex(I3.data(), 256));
    return 0;
}
