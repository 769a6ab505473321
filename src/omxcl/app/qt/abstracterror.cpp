/*
 * Builds, compares and prints the error value. The factory functions fill in a fixed category, and
 * errorToText() goes through the stream operator, so both give the same text.
 */
#include "abstracterror.h"

#include <QFileDevice>
#include <QTextStream>

AbstractError::AbstractError(int code, std::string category, std::string source, std::string description)
    : code(code), category(std::move(category)), source(std::move(source)), description(std::move(description))
{
}

bool AbstractError::isSameError(const AbstractError& other) const
{
    // Two values of code 0 match whatever their categories are. Source and description never
    // count.
    return code == other.code && (code == 0 || category == other.category);
}

bool AbstractError::operator<(const AbstractError& other) const
{
    if (code == 0 && other.code == 0)
        return false;
    if (category != other.category)
        return category < other.category;
    return code < other.code;
}

AbstractError genericError(int code, const std::string& source, const std::string& description)
{
    return AbstractError(code, "GenericError", source, description);
}

AbstractError genericErrorFromSource(const char* source)
{
    // The null check matters because a std::string must not be built from a null pointer.
    return AbstractError(4, "GenericError", source ? source : "", {});
}

AbstractError qtFileError(const QFileDevice& device, const char* source)
{
    // Qt's NoError is 0, so a device that has not failed gives a value that is no error, yet not a
    // default one, since its category is set.
    return AbstractError(int(device.error()), "QtFileError", source ? source : "",
                         device.errorString().toStdString());
}

QTextStream& operator<<(QTextStream& stream, const AbstractError& error)
{
    stream << "{ERROR: |CODE|: " << error.code
           << ", |CATEGORY|: " << QString::fromStdString(error.category)
           << ", |SOURCE|: " << QString::fromStdString(error.source)
           << ", |DESCRIPTION|: " << QString::fromStdString(error.description) << "}";
    return stream;
}

QString errorToText(const AbstractError& error)
{
    QString text;
    QTextStream stream(&text);
    stream << error;
    stream.flush();
    return text;
}

void registerAbstractErrorMetaType()
{
    qRegisterMetaType<AbstractError>("AbstractError");
}

namespace {
// The comma expression runs the registration during static initialisation; the 0 only gives the
// constant a value.
const int s_abstracterrorRegistered = (registerAbstractErrorMetaType(), 0);
}
