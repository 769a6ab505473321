#pragma once

#include <QList>
#include <QString>

// The options the crash handler writes and the reporter reads, in the order
// they are registered; every one takes a value.
class FaultSenderOptions
{
public:
    struct Option
    {
        QString name; // with the leading "--"
        bool required;
        QString description;
    };

    static const QList<Option>& all();
    // The name without its leading dashes.
    static QString bareName(const Option& option);
};
