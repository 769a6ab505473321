/*
 * Do-nothing engine services for tests, plus a function that puts them into a set of sources. The
 * getters return fixed values and the commands have empty bodies, so nothing is stored, no file is
 * touched and no signal is emitted. fillEmptyEngineServices makes new objects on each call and
 * replaces just the service fields it names, leaving the other sources as the caller set them.
 */
#pragma once

#include "appremotebackendpartssources.h"
#include "files/abstractuifilesops.h"
#include "files/abstractuistoragesmanager.h"
#include "inet/qt/download/abstractdownloadstagsmanager.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "settings/abstractuisoundnotificationsmanager.h"

// The services whose first answers a user interface waits for, empty: an
// engine of records only would never let it count as ready.
class EmptyStorages : public AbstractUiStoragesManager
{
public:
    int storagesCount() const override { return 0; }
    // Null for every index, in keeping with a count of 0.
    AbstractUiStorageInfo* storageInfo(int) const override { return nullptr; }
    QList<AbstractUiStoragesInfosManager::Info> storagesInfos() const override { return {}; }
    // These queries send no answer, so a test must not wait for one.
    void queryBytesAvailable(QString) override {}
    void queryIfHasWriteAccess(QString) override {}
    void isValidAbsoluteFilePath(QString) override {}
};

class EmptyFilesOps : public AbstractUiFilesOps
{
public:
    bool removingFiles() const override { return false; }
    // Fixed, whatever platform the test runs on.
    QChar separator() const override { return QLatin1Char('/'); }
    void continueRemoveFiles(qlonglong, bool, bool) override {}
    void abortRemoveFiles(qlonglong) override {}
    void checkIfPathExists(QString) override {}
};

class SilentSounds : public AbstractUiSoundNotificationsManager
{
public:
    // An empty URL for each event, even after setSoundSource, which drops what it is given.
    QUrl soundSource(AppNotificationEvent::Event) const override { return {}; }
    Sources soundSources() const override { return {}; }
    bool isPlaying() const override { return false; }
    void setSoundSource(AppNotificationEvent::Event, QUrl) override {}
    void playSound(AppNotificationEvent::Event) override {}
    void playSoundIfEnabled(AppNotificationEvent::Event) override {}
};

class NoTags : public AbstractDownloadsTagsManager
{
public:
    QHash<int, QtTagInfo> tags() const override { return {}; }
    bool hasTag(int) const override { return false; }
    QtTagInfo tag(int) const override { return {}; }
    bool isTagReadOnly(int) const override { return false; }
    // Keeps no counter: two calls in a row both give 1. As addTag stores nothing, hasTag(1) stays
    // false afterwards.
    int acquireNextTagId() override { return 1; }
    void addTag(int, const QtTagInfo&) override {}
    void changeTag(int, const QtTagInfo&) override {}
    void removeTag(int) override {}
    QHash<qint64, QList<int>> downloadsTags() const override { return {}; }
    QList<int> downloadTags(qint64) const override { return {}; }
    void changeDownloadsTag(const QList<qint64>&, int, bool) override {}
    QSet<qint64> downloadsIdsWithTag(int) const override { return {}; }
};

// Empty services and a modules list that lists no module, for an engine of
// records only.
inline void fillEmptyEngineServices(AppRemoteBackendPartsSources& sources)
{
    sources.storagesManager = QSharedPointer<EmptyStorages>::create();
    sources.filesOps = QSharedPointer<EmptyFilesOps>::create();
    sources.soundNotifications = QSharedPointer<SilentSounds>::create();
    sources.tagsManager = QSharedPointer<NoTags>::create();
    // The keeper class itself, default-made, unlike the empty services above.
    sources.tagsDetails = QSharedPointer<DownloadsTagsDetailsKeeper>::create();
    // The id counter is made for this list alone, and the remaining arguments are null or empty
    // weak pointers.
    sources.downloadsModules = QSharedPointer<AbstractDownloadsModules>::create(
        nullptr, nullptr, QSharedPointer<AbstractDownloadsModules::IdCounter>::create(1), nullptr,
        QWeakPointer<QtFfmpegManager>(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, QWeakPointer<QtCloneableObject>());
}
