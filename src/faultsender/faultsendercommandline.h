#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The reporter's command line read as the crash handler writes it: unknown
// options and a value missing after the last option are ignored, and
// "--name=value" reads like "--name value".
class FaultSenderCommandLine
{
public:
    explicit FaultSenderCommandLine(const QStringList& arguments);

    QString value(const QString& bareName) const { return m_values.value(bareName); }
    // The first required option that is missing or empty; empty when none is.
    QString missingRequired() const;

private:
    QHash<QString, QString> m_values;
};
