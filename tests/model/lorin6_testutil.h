/*
 * Produces text and byte forms of Lorin6 configuration trees for comparison. DumpCell walks a tree
 * depth first, writing one line per cell indented two spaces per level, and adds getter values
 * chosen by the cell's type; Dump joins these lines. NewDevice gives a device with defaults,
 * Encode takes its 256-byte image, and SaveLoad and TreeBytes go through the SaveTree record form.
 * SaveLoad can rebuild a tree only when the classes are registered.
 */
#pragma once
// Helpers for the Lorin6 tests and the image fuzz target: a field-by-field
// text form of a tree (read through the getters, so it does not depend on
// SaveParams) and the record-form round trip.
#include "common/membuf.h"
#include "model/clsreg.h"
#include "model/lorin6.h"
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

namespace lorin6test {

using TImage = std::array<uint8_t, 256>;

// Two uppercase hex digits per byte, with no separator: {0x0A, 0xFF} gives "0AFF".
inline QString Hex(const uint8_t *P, int N)
{
    QString S;
    for (int I = 0; I < N; ++I)
        S += QString::asprintf("%02X", P[I]);
    return S;
}

inline QString KeyText(const TLorin6TMKey &K)
{
    // Only the first 7 bytes of the code are shown.
    return QStringLiteral("%1/m%2/r%3/g%4")
        .arg(Hex(K.Code.data(), 7))
        .arg(int(K.Master))
        .arg(int(K.ReadAtPowerUp))
        .arg(K.Group);
}

inline void DumpCell(const TCfgCell *C, int Depth, QStringList &Out)
{
    QString L = QString(Depth * 2, QLatin1Char(' ')) + QLatin1String(C->ClassType().Name) + QStringLiteral(" name=\"") +
                C->Name() + QStringLiteral("\" hidden=") + QString::number(C->Hidden());
    // The first cast that succeeds chooses the fields for this line; a cell of none of the listed
    // types gets only its class ID.
    if (auto *Z = dynamic_cast<const TLorin6Zone *>(C)) {
        L += QStringLiteral(" Number=%1 Type=%2 Outputs=%3").arg(Z->Number()).arg(Z->Type()).arg(Z->Outputs());
    } else if (auto *G = dynamic_cast<const TLorin6Group *>(C)) {
        L += QStringLiteral(" Number=%1 ArmType=%2 Entry=%3 Exit=%4")
                 .arg(G->Number())
                 .arg(G->ArmType())
                 .arg(G->EntryDelay())
                 .arg(G->ExitDelay());
    } else if (auto *T = dynamic_cast<const TLorin6TM *>(C)) {
        // Keys are numbered 1 to 8, while the two locks are indexed 0 and 1.
        for (int K = 1; K <= 8; ++K)
            L += QStringLiteral(" k%1=").arg(K) + KeyText(T->GetTM(K));
        L += QStringLiteral(" Lock=%1,%2").arg(int(T->GetTMLock(0))).arg(int(T->GetTMLock(1)));
    } else if (auto *A = dynamic_cast<const TLorin6AlmMem *>(C)) {
        L += QStringLiteral(" Events=[") + A->Events().join(QLatin1Char('|')) + QLatin1Char(']');
    } else if (auto *T = dynamic_cast<const TLorin6Tactic *>(C)) {
        L += QStringLiteral(" Kind=%1 Tamper=%2").arg(int(T->Kind())).arg(T->TamperOutputs());
        for (int I = 1; I <= 2; ++I)
            L += QStringLiteral(" Rele%1=%2/%3/%4")
                     .arg(I)
                     .arg(T->GetReleMode(I))
                     .arg(T->GetReleTime(I))
                     .arg(int(T->GetReleWatch(I)));
    } else if (auto *D = dynamic_cast<const TLorin6Device *>(C)) {
        L += QStringLiteral(" Text2=\"%1\" Text3=\"%2\"").arg(D->Text2(), D->Text3());
        L += QStringLiteral(" Variant=%1 Protocol=%2 Pad=\"%3\" Net=%4 ZRT=%5 A1=%6 A2=%7")
                 .arg(D->Variant())
                 .arg(D->Protocol())
                 .arg(D->PadAddress())
                 .arg(D->NetNumber())
                 .arg(D->ZoneReactionTime())
                 .arg(D->Address1())
                 .arg(D->Address2());
        for (int K = 1; K <= 4; ++K)
            L += QStringLiteral(" R%1=%2").arg(K).arg(D->GetRetrans(K), 8, 16, QLatin1Char('0'));
        // The three-string arg fills %2, %3 and %4 at once, because each arg replaces the lowest
        // markers still present; the later calls then fill %5 and %6.
        L += QStringLiteral(" CCT=%1 PIN=\"%2\" PCO=\"%3\" SMS=\"%4\" Subnet=%5 PCO2=%6")
                 .arg(D->ChannelCheckTime())
                 .arg(D->FalcomPIN(), D->PCONumber(), D->SMSCenter())
                 .arg(D->SubnetCount())
                 .arg(D->PCO2Address());
    } else {
        L += QStringLiteral(" id=%1").arg(C->ClassID());
    }
    Out << L;
    // Children follow their parent at one more level of indent, so the nesting shows in the text.
    for (const TCfgCell *Ch : C->Children())
        DumpCell(Ch, Depth + 1, Out);
}

// The whole tree below and including C, one line per element.
inline QString Dump(const TCfgCell *C)
{
    QStringList Out;
    DumpCell(C, 0, Out);
    return Out.join(QLatin1Char('\n'));
}

inline std::unique_ptr<TLorin6Device> NewDevice()
{
    auto D = std::make_unique<TLorin6Device>();
    D->InitDefaults();
    return D;
}

inline TImage Encode(TLorin6Device &D)
{
    TImage I;
    // Bytes that EEGetData does not write keep the value 0xAA, so a gap is visible in the image.
    I.fill(0xAA);
    D.EEGetData(I.data());
    return I;
}

// Stores the tree in its record form and builds a new one from it, as the
// device base file does. The classes must be registered.
inline std::unique_ptr<TCfgCell> SaveLoad(const TCfgCell &Cell)
{
    // The buffer is sized by TreeSize before SaveTree writes into it.
    TMemBuffer B(TreeSize(&Cell));
    SaveTree(&Cell, B);
    B.SetPosition(0);
    // The record form starts with the root's 4-byte class ID; it is read to pick the class, then
    // skipped before LoadTree reads the rest.
    const int32_t ID = PeekInt(B.Ptr());
    B.Skip(4);
    const TCellClass *Cls = FindClassByID(ID);
    // An unknown ID yields nullptr rather than an exception.
    if (!Cls)
        return nullptr;
    std::unique_ptr<TCfgCell> New = CreateCell(*Cls);
    // Clearing first leaves the new tree with only the children LoadTree reads.
    New->ClearChildren();
    LoadTree(New.get(), B);
    return New;
}

// The record form of a tree as bytes.
inline QByteArray TreeBytes(const TCfgCell &Cell)
{
    TMemBuffer B(TreeSize(&Cell));
    SaveTree(&Cell, B);
    // The bytes are copied out, so the result outlives the buffer.
    return QByteArray(reinterpret_cast<const char *>(B.Memory()), B.Size());
}

} // namespace lorin6test
