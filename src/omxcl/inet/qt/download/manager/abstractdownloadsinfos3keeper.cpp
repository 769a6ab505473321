/*
 * Registers the record type with Qt's meta-type system, so that queued signals can carry it.
 */
#include "inet/qt/download/manager/abstractdownloadsinfos3keeper.h"

AbstractDownloadsInfos3Keeper::AbstractDownloadsInfos3Keeper(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<AbstractDownloadPersistentInfo3>("AbstractDownloadPersistentInfo3");
}

AbstractDownloadsInfos3Keeper::~AbstractDownloadsInfos3Keeper() = default;
