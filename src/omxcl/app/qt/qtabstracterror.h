#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include "abstracterror.h"

class QtAbstractErrorToString;

// One error record for the user interface: its fields as properties and the
// user texts made by the application's converter.
class QtAbstractError : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY changed)
    Q_PROPERTY(QString displayTextShort READ displayTextShort NOTIFY changed)
    Q_PROPERTY(QString displayTextLong READ displayTextLong NOTIFY changed)
public:
    QtAbstractError(const QSharedPointer<QtAbstractErrorToString>& converter, const AbstractError& error = {},
                    QObject* parent = nullptr);
    ~QtAbstractError() override;

    int code() const { return m_error.code; }
    QString category() const;
    QString source() const;
    QString description() const;
    const AbstractError& error() const { return m_error; }

    QString displayTextLong() const;
    QString displayTextShort() const;

    void setCode(int code);
    void setCategory(const QString& category);
    void setSource(const QString& source);
    void setDescription(const QString& description);
    // Does nothing for the same error (equal codes, and no error or equal
    // categories): a new source or description alone is not taken.
    void setError(const AbstractError& error);

signals:
    void changed();

private:
    void setText(std::string& field, const QString& text);

    QSharedPointer<QtAbstractErrorToString> m_converter;
    AbstractError m_error;
};
