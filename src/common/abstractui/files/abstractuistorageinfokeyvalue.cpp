/*
 * Converts storage records to and from hashes of named values, singly or as lists. The two
 * directions share nothing but the key texts, so a field added to one function must be added to
 * the other under the same key.
 */
#include "abstractuistorageinfokeyvalue.h"

QVariantHash toVariantHash(const AbstractUiStoragesInfosManager::Info& info)
{
    return {{QStringLiteral("label"), info.label},
            {QStringLiteral("path"), info.path},
            {QStringLiteral("unrestrictedPath"), info.unrestrictedPath},
            {QStringLiteral("isUnrestrictedPathAppSpecific"), info.isUnrestrictedPathAppSpecific},
            {QStringLiteral("isPrimary"), info.isPrimary},
            {QStringLiteral("isRemovable"), info.isRemovable}};
}

// A key spelled differently from the one written by toVariantHash raises no error: the field just
// gets its default, so a removable storage would come back as not removable.
AbstractUiStoragesInfosManager::Info storageInfoFromVariantHash(const QVariantHash& hash)
{
    AbstractUiStoragesInfosManager::Info info;
    info.label = hash.value(QStringLiteral("label")).toString();
    info.path = hash.value(QStringLiteral("path")).toString();
    info.unrestrictedPath = hash.value(QStringLiteral("unrestrictedPath")).toString();
    info.isUnrestrictedPathAppSpecific = hash.value(QStringLiteral("isUnrestrictedPathAppSpecific")).toBool();
    info.isPrimary = hash.value(QStringLiteral("isPrimary")).toBool();
    info.isRemovable = hash.value(QStringLiteral("isRemovable")).toBool();
    return info;
}

QVariantList listToVariantList(const QList<AbstractUiStoragesInfosManager::Info>& infos)
{
    QVariantList list;
    list.reserve(infos.size());
    for (const auto& info : infos)
        list.append(toVariantHash(info));
    return list;
}

QList<AbstractUiStoragesInfosManager::Info> listFromVariantList(const QVariantList& list)
{
    QList<AbstractUiStoragesInfosManager::Info> infos;
    infos.reserve(list.size());
    // Adds one record for each element, so length and order match the input.
    for (const QVariant& element : list)
        infos.append(storageInfoFromVariantHash(element.toHash()));
    return infos;
}
