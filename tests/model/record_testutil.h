#pragma once
// The parameter record of one element as text, for tests that pin the stored
// bytes of each element class.
#include "model/devlib.h"
#include <QByteArray>
#include <string>

// An element's parameters in save order, each as number:type:data in hex.
inline std::string StoredRecord(const TCfgCell &C)
{
    TCfgParList L;
    C.SaveParams(L);
    std::string S;
    for (const auto &P : L) {
        if (!S.empty())
            S += ' ';
        S += std::to_string(P->ID()) + ':' + std::to_string(P->Type()) + ':' +
             QByteArray(reinterpret_cast<const char *>(P->Data()), P->Size()).toHex().toStdString();
    }
    return S;
}
