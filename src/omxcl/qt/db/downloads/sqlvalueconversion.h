#pragma once

#include <QVariant>

// Column values read with a check: NULL and text that is no number do not convert.
class SqlValueConversion
{
public:
    SqlValueConversion() = delete;

    static bool toInt64(const QVariant& value, qint64* out)
    {
        if (value.isNull())
            return false;
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        if (ok)
            *out = v;
        return ok;
    }

    static bool toInt32(const QVariant& value, int* out)
    {
        if (value.isNull())
            return false;
        bool ok = false;
        const int v = value.toInt(&ok);
        if (ok)
            *out = v;
        return ok;
    }
};
