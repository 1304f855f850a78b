// Arbitrary bytes as a parameter stream and as the body of an element node.
#include "model/devlib.h"
#include <cstring>

// Class registration runs once per process, held by the static, before any bytes are parsed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static const bool Registered = [] {
        RegisterModelClasses();
        return true;
    }();
    (void)Registered;
    // Empty inputs and inputs over 1 MiB are skipped.
    if (Size == 0 || Size > 1 << 20)
        return 0;
    TMemBuffer Buf{int32_t(Size)};
    std::memcpy(Buf.Memory(), Data, Size);
    try {
        TCfgParList List;
        // Parameters are read until the buffer is used up. An Exception ends the walk, and the
        // partial list is dropped.
        while (Buf.Position() < Buf.Size())
            List.push_back(TCfgPar::CreateFromBuffer(Buf));
    } catch (const Exception &) {
    }
    // The same bytes are then read again from the start, this time as a tree.
    Buf.SetPosition(0);
    try {
        TCfgCell Cell;
        LoadTree(&Cell, Buf);
        // Out is sized by TreeSize of the loaded tree, so that SaveTree writes into a buffer of
        // that size.
        TMemBuffer Out(TreeSize(&Cell));
        SaveTree(&Cell, Out);
    } catch (const Exception &) {
    }
    return 0;
}
