/*
 * Builds the QML wrapper by copying the given record into it.
 */
#include "files/abstractuistorageinfo.h"

AbstractUiStorageInfo::AbstractUiStorageInfo(const AbstractUiStoragesInfosManager::Info& info, QObject* parent)
    : QObject(parent), m_info(info)
{
}

AbstractUiStorageInfo::~AbstractUiStorageInfo() = default;
