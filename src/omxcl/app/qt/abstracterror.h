#pragma once

#include <QMetaType>
#include <string>

class QFileDevice;
class QString;
class QTextStream;

// The error value used everywhere: 0 means no error.
struct AbstractError
{
    int code = 0;
    std::string category;
    std::string source;
    std::string description;

    AbstractError() = default;
    AbstractError(int code, std::string category, std::string source, std::string description = {});

    bool isError() const { return code != 0; }
    // Not even a category or text: the form records hold without a block of its own.
    bool isDefault() const { return code == 0 && category.empty() && source.empty() && description.empty(); }

    // The same error as QtAbstractError::setError judges it: equal codes and
    // either no error or equal categories.
    bool isSameError(const AbstractError& other) const;

    // Records of code 0 are equivalent; otherwise category first, then code.
    bool operator<(const AbstractError& other) const;
};

Q_DECLARE_METATYPE(AbstractError)

AbstractError genericError(int code, const std::string& source, const std::string& description = {});
// The aborted-operation error: GenericError code 4.
AbstractError genericErrorFromSource(const char* source);
AbstractError qtFileError(const QFileDevice& device, const char* source);

// "{ERROR: |CODE|: 0, |CATEGORY|: , |SOURCE|: , |DESCRIPTION|: }"
QTextStream& operator<<(QTextStream& stream, const AbstractError& error);
// The same text as a string, for log lines and files that want it whole.
QString errorToText(const AbstractError& error);

// Registers "AbstractError" with the meta-type system; done once at load time too.
void registerAbstractErrorMetaType();
