#pragma once

#include <QVariant>
#include <optional>

// A row key that the previous version kept as an unsigned 32-bit number. A
// stored value that does not fit is no key: wrapped, it would land on another
// row's key and replace that record.
inline std::optional<qint64> vlt5RowId(const QVariant& value)
{
    bool ok = false;
    const qlonglong id = value.toLongLong(&ok);
    if (!ok || id < 0 || id > qlonglong(0xFFFFFFFFu))
        return std::nullopt;
    return qint64(id);
}
