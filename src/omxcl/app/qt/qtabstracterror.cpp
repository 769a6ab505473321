/*
 * Wraps one error record for property bindings, converting its UTF-8 strings to QString on reading
 * and back on writing. All properties share the changed signal, which the setters emit after
 * storing a new value, so writing an equal value back into a field ends there. The display texts
 * are not stored: the converter is asked on each read.
 */
#include "qtabstracterror.h"

#include "qt/misc/qtabstracterrortostring.h"

QtAbstractError::QtAbstractError(const QSharedPointer<QtAbstractErrorToString>& converter, const AbstractError& error,
                                 QObject* parent)
    : QObject(parent), m_converter(converter), m_error(error)
{
}

QtAbstractError::~QtAbstractError() = default;

QString QtAbstractError::category() const
{
    return QString::fromStdString(m_error.category);
}

QString QtAbstractError::source() const
{
    return QString::fromStdString(m_error.source);
}

QString QtAbstractError::description() const
{
    return QString::fromStdString(m_error.description);
}

QString QtAbstractError::displayTextLong() const
{
    // Without a converter the text is empty; the flag chooses the short form.
    return m_converter ? m_converter->toString(m_error, false) : QString();
}

QString QtAbstractError::displayTextShort() const
{
    return m_converter ? m_converter->toString(m_error, true) : QString();
}

void QtAbstractError::setCode(int code)
{
    if (m_error.code == code)
        return;
    m_error.code = code;
    emit changed();
}

void QtAbstractError::setCategory(const QString& category)
{
    setText(m_error.category, category);
}

void QtAbstractError::setSource(const QString& source)
{
    setText(m_error.source, source);
}

void QtAbstractError::setDescription(const QString& description)
{
    setText(m_error.description, description);
}

void QtAbstractError::setError(const AbstractError& error)
{
    if (m_error.isSameError(error))
        return;
    m_error = error;
    emit changed();
}

// The field must be a member of m_error, since the signal speaks for that record. Texts are
// compared as UTF-8, the form they are stored in.
void QtAbstractError::setText(std::string& field, const QString& text)
{
    std::string utf8 = text.toStdString();
    if (field == utf8)
        return;
    field = std::move(utf8);
    emit changed();
}
