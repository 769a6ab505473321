#pragma once

#include <QVariantHash>

#include "abstractuistoragesinfosmanager.h"

// One storage as it travels in "storagesInfos": "label", "path",
// "unrestrictedPath", "isUnrestrictedPathAppSpecific", "isPrimary",
// "isRemovable". Missing keys read as empty texts and false.
QVariantHash toVariantHash(const AbstractUiStoragesInfosManager::Info& info);
AbstractUiStoragesInfosManager::Info storageInfoFromVariantHash(const QVariantHash& hash);
// The "infos" list; an element that is no map reads as an empty record.
QVariantList listToVariantList(const QList<AbstractUiStoragesInfosManager::Info>& infos);
QList<AbstractUiStoragesInfosManager::Info> listFromVariantList(const QVariantList& list);
