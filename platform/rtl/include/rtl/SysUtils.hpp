#pragma once

#include "RtlExport.hpp"

#include <QByteArray>
#include <QString>

#include <exception>
#include <initializer_list>
#include <variant>

// The root of the runtime's errors: a user-readable message.
class RTL_EXPORT Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override;

private:
    QString FMessage;
    QByteArray FUtf8;
};

#define RTL_EXCEPTION(Name, BaseName)                                                              \
    class RTL_EXPORT Name : public BaseName {                                                      \
    public:                                                                                        \
        using BaseName::BaseName;                                                                  \
        ~Name() override;                                                                          \
    };

RTL_EXCEPTION(EConvertError, Exception)
RTL_EXCEPTION(EIntfCastError, Exception)
RTL_EXCEPTION(EArgumentException, Exception)
RTL_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
RTL_EXCEPTION(EInvalidOperation, Exception)
RTL_EXCEPTION(EStringListError, Exception)
RTL_EXCEPTION(EOSError, Exception)
RTL_EXCEPTION(ERegistryException, Exception)
RTL_EXCEPTION(ERegularExpressionError, Exception)
RTL_EXCEPTION(EOutOfResources, Exception)
RTL_EXCEPTION(EFCreateError, Exception)

// The text of an exception for a person: an Exception's Message(), a std::exception's what(),
// or "An unknown error occurred.".
RTL_EXPORT QString ExceptionMessage(std::exception_ptr e);

// One argument of Format: an integer for %d or a text for %s.
class RTL_EXPORT TVarRec {
public:
    TVarRec(int value) : FValue(value) {}
    TVarRec(const QString &value) : FValue(&value) {}
    TVarRec(const char16_t *value) : FValue(value) {}
    TVarRec(bool) = delete; // a Boolean is shown through a text table, never as a number

    bool IsInteger() const { return std::holds_alternative<int>(FValue); }
    int Integer() const { return std::get<int>(FValue); }
    // Appends the text of a string argument.
    void AppendText(QString &out) const;

private:
    std::variant<int, const QString *, const char16_t *> FValue;
};

// printf-style formatting with %s, %d and %% only, checked at run time: a placeholder with no
// argument, or of the wrong kind, raises EConvertError naming the placeholder. Argument texts
// are copied as they stand, never read as formats.
RTL_EXPORT QString Format(const QString &format, std::initializer_list<TVarRec> args);

// Compares two texts with ASCII letters folded to one case: < 0, 0 or > 0. Texts are equal
// exactly when their AsciiLowerCase are; letters order as their capitals do, so '_' sorts
// after every letter.
RTL_EXPORT int CompareText(QStringView a, QStringView b);

// The text with the ASCII letters A-Z folded to a-z and every other code unit as it stands:
// the fold CompareText compares by, so texts it finds equal fold to one key (for hashing). The
// result shares no data with text, so a key made from a module's literal outlives the module.
RTL_EXPORT QString AsciiLowerCase(const QString &text);
