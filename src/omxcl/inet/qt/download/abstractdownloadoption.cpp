#include "abstractdownloadoption.h"

#include <QVariantHash>

QHash<quint64, QVariant> optionsFromVariantList(const QList<QVariant>& list)
{
    QHash<quint64, QVariant> options;
    for (const auto& entry : list) {
        const QVariantHash h = entry.toHash();
        options.insert(h.value(QStringLiteral("o")).toULongLong(), h.value(QStringLiteral("v")));
    }
    return options;
}

QList<QVariant> optionsToVariantList(const QHash<quint64, QVariant>& options)
{
    QList<QVariant> list;
    list.reserve(options.size());
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        list.append(QVariantHash{{QStringLiteral("o"), it.key()}, {QStringLiteral("v"), it.value()}});
    return list;
}
