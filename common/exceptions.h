#pragma once
// Exception classes shared by both programs. Every failure carries a message
// text, as the main windows show it to the user unchanged.
#include <QString>
#include <QByteArray>
#include <exception>

// The class library's base exception: only a message.
class Exception : public std::exception {
public:
    explicit Exception(const QString &Message) : FMessage(Message), FUtf8(Message.toUtf8()) {}
    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// The message of any exception as the user sees it: ours carry their text as
// UTF-8 in what(), like the standard library's.
inline QString ExceptionMessage(const std::exception &E) { return QString::fromUtf8(E.what()); }

#define LORIN_EXCEPTION_CLASS(Name, Base) \
    class Name : public Base { \
    public: \
        using Base::Base; \
    };

// Range check of an index or a narrowing conversion: "Range check error".
class ERangeError : public Exception {
public:
    ERangeError() : Exception(QStringLiteral("Range check error")) {}
};

// Overflow of checked integer arithmetic: "Integer overflow".
class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception(QStringLiteral("Integer overflow")) {}
};

// A text that is not a valid integer: "'%s' is not a valid integer value".
class EConvertError : public Exception {
public:
    using Exception::Exception;
    static EConvertError NotAnInteger(const QString &S);
};

// An index outside a list: "List index out of bounds (%d)".
class EListError : public Exception {
public:
    using Exception::Exception;
    static EListError IndexOutOfBounds(qint64 Index);
};

// An editor's "silent" failure: the editor has shown its box already and the
// main window shows nothing more.
class EAbort : public Exception {
public:
    EAbort() : Exception(QString()) {}
};
