#pragma once

#include "inet/qt/download/abstractcustomprotocolurltranslator.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"
#include "inet/qt/download/abstractdownloadresourceversionselector.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulesprovider.h"
#include "inet/qt/download/abstractdownloadstagsmanager.h"
#include "inet/qt/download/abstractdownloadtuner.h"
#include "inet/qt/download/abstractnewdownloadssource.h"
#include "inet/qt/download/manager/abstractdownloadsauthmanager.h"

#include "testmodulelibrary.h"
#include <QUuid>
#include <algorithm>
#include <QTimer>
#include <functional>

// A download whose information query ends as the test says: at once or when
// the test finishes it, with an error or with files.
class BuildingFakeDownload : public AbstractDownload
{
    Q_OBJECT
public:
    using AbstractDownload::AbstractDownload;

    // Backs info(), lastError() and lastErrorTime(). A test may edit it directly, which bypasses
    // the rules of setInfo().
    AbstractDownloadPersistentInfo record;
    // Holds each command received, including those that had no effect, such as a query given while
    // one is running.
    QList<int> commands;
    // Copied into the record when a query finishes. Left at its default, it also wipes an error
    // from an earlier run.
    AbstractError queryError;
    QList<AbstractDownloadFileInfo> queryFiles;
    // The query waits for finishQuery().
    bool holdQuery = false;
    // The query ends inside the command that starts it, as a name that does
    // not resolve can.
    bool endQueryAtOnce = false;
    // When false, setupBySourceDownload() refuses and leaves the record untouched.
    bool acceptsSetup = true;
    bool acceptsInfo = true;
    // What setupBySourceDownload keeps of the source's flags.
    quint64 setupFlagsMask = ~quint64(0);
    // Handed out as it is by resourceVersionSelector(); null unless the test sets it.
    QSharedPointer<AbstractDownloadResourceVersionSelector> selector;
    QSharedPointer<AbstractNewDownloadsSource> moreDownloads;
    // Custom commands and file-exists answers it was given, in order.
    QList<QPair<QVariant, QVariant>> customCommands;
    QList<QPair<int, AbstractDownloadFileExistsAction>> fileExistsAnswers;

    // Does nothing when no query is running, so a test may finish a query by hand before its timer
    // fires.
    void finishQuery()
    {
        if (!m_running)
            return;
        record.lastError = queryError;
        // Files are replaced only by a successful query that has some; otherwise the record keeps
        // its earlier list.
        if (!queryError.isError() && !queryFiles.isEmpty())
            record.files = queryFiles;
        // Cleared before the signal, so a slot sees isRunning() as false and can start another
        // query at once.
        m_running = false;
        emit running(false);
    }

    AbstractNetworkConsumerSettings networkSettings() const override { return {}; }
    NetworkUsageSettings networkUsageSettings() const override { return {}; }
    const QtConnectionsMap& connectionsMap() const override { return m_connections; }
    qint64 speed(NetworkTrafficDirection, bool) const override { return 0; }
    AbstractError lastError() const override { return record.lastError; }
    QList<QSslError> lastSslErrors() const override { return {}; }
    QtSslHost lastUnknownSslHost() const override { return {}; }
    QDateTime lastErrorTime() const override { return record.lastErrorTime; }
    bool isRunning() const override { return m_running; }
    const AbstractDownloadPersistentInfo& info() const override { return record; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override
    {
        if (!acceptsInfo)
            return false;
        // The module uid belongs to the download, not to the record it is given: a download of
        // "fake" that receives a record of "other" stays "fake". Only a download without a uid
        // takes over the incoming one.
        const QString uid = record.moduleUid;
        record = info;
        if (!uid.isEmpty())
            record.moduleUid = uid;
        return true;
    }
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode) override
    {
        record.updateFields(info, fields, mode);
        return acceptsInfo;
    }
    bool setupBySourceDownload(QSharedPointer<AbstractDownload> source) override
    {
        if (!acceptsSetup)
            return false;
        // Becomes a copy of the source with an identity of its own: it keeps its module uid, gets
        // a fresh uuid and starts without the source's error. The mask drops chosen flags: source
        // flags 0x3 with mask 0x1 leave 0x1.
        const QString uid = record.moduleUid;
        record = source->info();
        record.moduleUid = uid;
        record.flags &= setupFlagsMask;
        record.uuid = QUuid::createUuid();
        record.lastError = AbstractError();
        return true;
    }
    QSharedPointer<AbstractDownloadResourceVersionSelector> resourceVersionSelector() override { return selector; }
    QSharedPointer<AbstractNewDownloadsSource> newDownloadsSource() const override { return moreDownloads; }
    QSet<AbstractDownloadDestinationType> supportedDestinations() override { return {DdtFolder}; }
    bool setWritersThread(QThread*) override { return true; }
    void setSettings(const AbstractDownloadSettings& s) override { m_settings = s; }
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    quint64 currentTasks() const override { return 0; }
    TasksProgress tasksProgress() override { return {}; }
    // Only queries make this fake run, so running and querying are the same state.
    bool isQueryingInfo() const override { return m_running; }
    bool isStopping() const override { return m_stopping; }
    void doCustomCommand(const QVariant& cmd, const QVariant& data) override { customCommands.append({cmd, data}); }
    // Applies every answer at once.
    void fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action) override
    {
        fileExistsAnswers.append({fileIndex, action});
        emit fileExistsActionApplied(fileIndex, action, AbstractError());
    }

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings&) override {}
    void setNetworkUsageSettings(const NetworkUsageSettings&) override {}
    void clearLastError() override { record.lastError = AbstractError(); }
    void doCommand(AbstractDownloadCommand cmd) override
    {
        commands.append(cmd);
        if (cmd == AdcQueryInfo || cmd == AdcQueryInfo2) {
            // A second query during a running one is recorded above but starts nothing and emits
            // nothing.
            if (m_running)
                return;
            m_running = true;
            emit running(true);
            // Checked after running(true), so even an immediate end shows listeners true and then
            // false, both inside this call. It takes precedence over holdQuery. Otherwise the
            // query ends on the next pass of the event loop, unless held.
            if (endQueryAtOnce)
                finishQuery();
            else if (!holdQuery)
                QTimer::singleShot(0, this, &BuildingFakeDownload::finishQuery);
        } else if (cmd == AdcStop && m_running) {
            // Stops a moment later, as a real transfer does.
            m_stopping = true;
            // Until the timer fires, isRunning() and isStopping() are both true. With the download
            // as context, the callback is dropped if the download is destroyed first.
            QTimer::singleShot(0, this, [this] {
                m_stopping = false;
                m_running = false;
                // Set before the signal, so slots that react to the stop can already read the
                // error.
                record.lastError = genericErrorFromSource("fake,1");
                emit running(false);
            });
        }
    }

private:
    bool m_running = false;
    bool m_stopping = false;
    QtConnectionsMap m_connections;
    AbstractDownloadSettings m_settings;
};

// A module of fake downloads: which URLs and downloads it claims, and how its
// downloads behave, are the test's.
class BuildingFakeModule : public AbstractDownloadModule
{
    Q_OBJECT
public:
    using Configure = std::function<void(BuildingFakeDownload&)>;
    using Claims = std::function<bool(const AbstractDownload*)>;

    explicit BuildingFakeModule(const QString& uid) : m_uid(uid) {}

    QString uniqueId() override { return m_uid; }
    // Keeper order: higher first.
    int supportedSourceCheckPriority() override { return priority; }
    using AbstractDownloadModule::supportedSource;
    // An unset callback means no, here and in the two checks below, so a new fake module claims
    // nothing.
    bool supportedSource(const QUrl& url) const override { return urls && urls(url); }
    bool supportedSource(const AbstractDownload* d) const override { return takesOver && takesOver(d); }
    bool isPossiblySupportedSource(const AbstractDownload* d) override { return mayTry && mayTry(d); }
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override
    {
        // Counts attempts: a call that returns null because of createsNothing is included.
        ++created;
        if (createsNothing)
            return nullptr;
        auto d = std::make_unique<BuildingFakeDownload>(id, parent);
        // Set before configure runs, so the callback can see the uid and may replace it.
        d->record.moduleUid = m_uid;
        if (configure)
            configure(*d);
        return d;
    }

    std::function<bool(const QUrl&)> urls;
    Claims takesOver;
    Claims mayTry;
    // Runs on each new download before it is handed over, which makes it the place to set
    // holdQuery or queryError ahead of the first command.
    Configure configure;
    bool createsNothing = false;
    int priority = 0;
    int created = 0;

private:
    QString m_uid;
};

// Records every call; may change the record as the test asks.
class BuildingRecordingInfoTuner : public AbstractDownloadPersistentInfoTuner
{
public:
    std::function<bool(AbstractDownloadPersistentInfo&)> change;
    QList<AbstractDownloadPersistentInfo> seen;

    bool tune(qint64, AbstractDownloadPersistentInfo& info, QSharedPointer<CreatingDownloadAccompanyingInfo>&) override
    {
        // Copied before change runs, so the list shows each record as it arrived. Without a
        // callback the record stays as it is and the result is false.
        seen.append(info);
        return change ? change(info) : false;
    }
};

// Notes each download passed to it and leaves it unchanged. The pointers are not owned, so they
// are valid only as long as the downloads live.
class BuildingRecordingDownloadTuner : public AbstractDownloadTuner
{
public:
    QList<AbstractDownload*> seen;
    bool tune(AbstractDownload* d, QSharedPointer<CreatingDownloadAccompanyingInfo>&) override
    {
        seen.append(d);
        return false;
    }
};

// A credentials manager whose open questions the test sets and answers.
class BuildingFakeAuthManager : public AbstractDownloadsAuthManager
{
    Q_OBJECT
public:
    std::function<bool(AbstractDownload*)> pending;
    bool hasPendingRequest(AbstractDownload* d) const override { return pending && pending(d); }
    // The retry mark is set before the release, so it is in place by the time the release takes
    // effect.
    void answer(AbstractDownload* d, bool retry)
    {
        if (retry)
            setRetry(d);
        releaseDownload(d);
    }
};

// "vlt://url/<link>" leads to <link>.
class BuildingTestTranslator : public AbstractCustomProtocolUrlTranslator
{
public:
    QUrl translate(const QUrl& url) override
    {
        // Scheme and host are compared without regard to case. An empty URL is the answer for
        // anything that does not match.
        if (url.scheme().toLower() != QLatin1String("vlt") || url.host().toLower() != QLatin1String("url"))
            return {};
        const QString path = url.path();
        // Drops the slash that separates host and link: path "/abc" becomes "abc".
        return path.startsWith(QLatin1Char('/')) ? QUrl(path.mid(1)) : QUrl();
    }
};

// Tags given to downloads, recorded.
class BuildingRecordingTagsManager : public AbstractDownloadsTagsManager
{
    Q_OBJECT
public:
    struct Change
    {
        QList<qint64> ids;
        int tagId;
        bool set;
    };
    // One entry for each changeDownloadsTag() call, in order, whatever its effect on the assigned
    // tags.
    QList<Change> changes;
    QHash<qint64, QList<int>> assigned;

    QHash<int, QtTagInfo> tags() const override { return {}; }
    bool hasTag(int) const override { return false; }
    QtTagInfo tag(int) const override { return {}; }
    bool isTagReadOnly(int) const override { return false; }
    int acquireNextTagId() override { return 0; }
    void addTag(int, const QtTagInfo&) override {}
    void changeTag(int, const QtTagInfo&) override {}
    void removeTag(int) override {}
    QHash<qint64, QList<int>> downloadsTags() const override { return assigned; }
    QList<int> downloadTags(qint64 id) const override { return assigned.value(id); }
    void changeDownloadsTag(const QList<qint64>& ids, int tagId, bool set) override
    {
        changes.append({ids, tagId, set});
        for (qint64 id : ids) {
            QList<int>& list = assigned[id];
            // A tag is not added twice, and the list is sorted afterwards, so tests can compare it
            // directly: setting 5, then 2, then 5 again gives 2, 5.
            if (set && !list.contains(tagId))
                list.append(tagId);
            std::sort(list.begin(), list.end());
        }
    }
    QSet<qint64> downloadsIdsWithTag(int) const override { return {}; }
};

// A module library's provider, loaded from the build's module folder.
inline AbstractDownloadsModulesProvider* buildingModuleProvider(const QString& name)
{
    using Entry = AbstractDownloadsModulesProvider* (*)(int);
    // The symbol is looked up by name at run time; a library that lacks it gives a null provider.
    const auto entry = reinterpret_cast<Entry>(testModuleLibrary(name).resolve("downloadsModuleEntry"));
    return entry ? entry(53) : nullptr;
}

// A keeper of the named libraries' real modules followed by the given fakes, in that order.
inline QSharedPointer<AbstractDownloadsModulesKeeper> buildingKeeper(const QStringList& libraries,
                                                                     const QList<BuildingFakeModule*>& fakes)
{
    auto keeper = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    for (const QString& name : libraries) {
        // A null provider yields an empty uid list below, so a library that could not be resolved
        // adds no modules and raises no error.
        AbstractDownloadsModulesProvider* provider = buildingModuleProvider(name);
        // A library may serve several modules under uids of its own.
        for (const QString& uid : provider ? provider->uniqueIds() : QList<QString>()) {
            if (auto module = provider->createModule(uid, {}, nullptr))
                keeper->addModule(QSharedPointer<AbstractDownloadModule>(module.release()));
        }
    }
    // The shared pointer takes ownership, so a fake must come from new and have no other owner.
    // The caller's raw pointer is good only while the module lives.
    for (BuildingFakeModule* fake : fakes)
        keeper->addModule(QSharedPointer<AbstractDownloadModule>(fake));
    keeper->onFinishedAddingModules();
    return keeper;
}
