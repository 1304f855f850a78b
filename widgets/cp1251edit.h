#pragma once
// Edit boxes whose text is written to files in code page 1251 take only the
// characters of that page. A keystroke, paste or drop that would bring in
// any other character is refused as a whole and the box keeps the text it
// had, so that no text is stored with a "?" the user never typed.
#include <QPointer>
#include <QValidator>

class QLineEdit;

class TCp1251Validator : public QValidator {
    Q_OBJECT
public:
    // Inner, when given, is the box's own validator, asked about text that
    // fits the code page.
    explicit TCp1251Validator(QObject *Parent, const QValidator *Inner = nullptr);

    // Invalid for text with a character outside the code page (Qt then
    // undoes the edit); never Intermediate for it, so no fixup changes what
    // the user typed.
    State validate(QString &Input, int &Pos) const override;
    void fixup(QString &Input) const override;

private:
    QPointer<const QValidator> FInner;
};

// Puts the box under the code page's rule once; a validator it already has
// keeps deciding about the text that fits.
void AcceptOnlyCp1251(QLineEdit *Edit);
