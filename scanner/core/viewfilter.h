#pragma once
// The view filter of the scan page: which new telegrams reach the scan list
// (all of them are logged regardless). A station or panel condition whose
// box is ticked lets through only telegrams of that number, and none at all
// while its text is not a number; faulty telegrams pass unless hidden;
// status lines always pass. The number texts are converted when they change,
// not for every telegram.
#include "scanner/core/telegram.h"
#include <QString>
#include <optional>

class TViewFilter {
public:
    void SetMaster(bool Ticked, const QString &Number);
    void SetClient(bool Ticked, const QString &Number);
    void SetShowErrors(bool Show) { FShowErrors = Show; }

    bool Passes(const TTelegram &T) const;
    // The filter as the scan page states it: "ПЦО: 5, ППК: 12, Без ошибок",
    // "Отсутствует" with no condition. A ticked box whose text is not a
    // number adds no part.
    QString Text() const;

private:
    struct TNumberCondition {
        bool Ticked = false;
        std::optional<qint32> Number; // none: the text does not convert
        void Set(bool T, const QString &Text);
        bool Passes(qint32 N) const { return !Ticked || (Number && *Number == N); }
    };
    TNumberCondition FMaster;
    TNumberCondition FClient;
    bool FShowErrors = true;
};
