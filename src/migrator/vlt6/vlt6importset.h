/*
 * Plain value containers that carry an import from its collecting stage to its writing stage. The
 * settings part is filled on its own and then becomes one member of the full set, next to the
 * downloads and what belongs to them.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

#include "app/qt/qtnetworkauthrecord.h"
#include "app/qt/qtnetworkauthscope.h"
#include "inet/qt/download/abstractdownloadpreviewsinfo.h"
#include "inet/qt/download/downloadschedulerecord.h"
#include "qt/misc/qttaginfo.h"
#include "qt/preview/abstractitempreview.h"
#include "app/qt/qtstringspairvector.h"
#include "vlt6downloadscollection.h"

using Vlt6Credential = QPair<QtNetworkAuthScope, QtNetworkAuthRecord>;

// The previous version's settings as the current version stores them.
struct Vlt6SettingsPart
{
    QtStringsPairVector settings;
    // The settings collector adds only logins whose scope was not stored yet.
    QList<Vlt6Credential> proxyCredentials;
    QString installationUuid;
    qint32 postInstallValue = 0;
    // -1: no choice.
    qint32 themeChoice = -1;
    // -1: no choice, as above; otherwise the number from the old view state.
    qint32 deleteButtonChoice = -1;
    // 1 when the old automatic start was off, 0 when it was on.
    qint32 autoStartOff = 0;
};

// Everything one import writes, collected before the first write.
struct Vlt6ImportSet
{
    Vlt6DownloadsCollection downloads;
    QList<QPair<qint64, DownloadScheduleRecord>> schedules;
    QList<QPair<int, QtTagInfo>> newTags;
    QList<QPair<qint64, QList<int>>> downloadTags;
    QStringList recentFolders;
    QList<QPair<QString, QString>> foldersByUrl;
    QList<QPair<int, QString>> foldersByFileType;
    QList<Vlt6Credential> credentials;
    QList<QPair<qint64, AbstractItemPreview>> previewImages;
    QList<QPair<qint64, AbstractDownloadPreviewsInfo>> downloadPreviews;
    Vlt6SettingsPart settings;
};
