// The engine's events as a user interface in another process reads them:
// frames decoded by the framing (one that does not decode drops the
// connection) and routed by name to the client parts of the remote
// managers, gates open. An event may change only the manager of the part it
// names, and no event makes a manager send anything.
#include <QCoreApplication>
#include <QMetaMethod>
#include <QThread>

#include "fakelink.h"
#include "fuzzsupport.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "lxipcdownloadserrorsreportsmanagerclient.h"
#include "lxipcuidownloadfilecryptographichashclient.h"
#include "lxipcuidownloadsautoretrymanagerclient.h"
#include "lxipcuidownloadsmodulesclient.h"
#include "lxipcuidownloadsschedulerclient.h"
#include "lxipcuidownloadstagsmanagerclient.h"
#include "lxipcuiexportimportclient.h"
#include "lxipcuifilesopsclient.h"
#include "lxipcuimovedownloadsfilesmanagerclient.h"
#include "lxipcuirenamedownloadsfilesmanagerclient.h"
#include "lxipcuisoundnotificationsmanagerclient.h"
#include "lxipcuistoragesmanagerclient.h"
#include "qtabstractsocketlxipc.h"
#include "qtlxipccompositepart.h"
#include "remotedownloadserrorsreportsmanager.h"
#include "remoteuidownloadfilecryptographichash.h"
#include "remoteuidownloadsautoretrymanager.h"
#include "remoteuidownloadsmodules.h"
#include "remoteuidownloadsscheduler.h"
#include "remoteuidownloadstagmanager.h"
#include "remoteuidownloadstagsmanager.h"
#include "remoteuiexportimport.h"
#include "remoteuifilesops.h"
#include "remoteuimovedownloadsfilesmanager.h"
#include "remoteuirenamedownloadsfilesmanager.h"
#include "remoteuisoundnotificationsmanager.h"
#include "remoteuistoragesmanager.h"

#include <QBuffer>
#include <QCborValue>
#include <algorithm>
#include <cstdlib>

#include "data/qt/checkedvariantstreamreader.h"
#include "lxipcmessagename.h"

namespace {
// Counts every signal an object emits, whatever its arguments.
class SignalCounter : public QObject
{
public:
    // Signals are connected by method index, so one receiver counts them whatever their
    // signatures. The scan starts past QObject's own methods, which leaves out destroyed and
    // objectNameChanged but keeps signals inherited from classes in between.
    explicit SignalCounter(QObject* watched)
    {
        const QMetaObject* meta = watched->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            // This class has no Q_OBJECT, so metaObject() is QObject's and its method count is the
            // first index past QObject's methods, the one qt_metacall() answers to. A direct
            // connection counts during the emit itself, with no posted event to wait for.
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                QMetaObject::connect(watched, i, this, metaObject()->methodCount(), Qt::DirectConnection);
        }
    }
    // Does by hand what moc would generate. QObject takes its own method count off the id, so the
    // index connected in the constructor arrives here as 0. Returning id - 1 then gives -1, which
    // means handled; an id QObject handled itself is already negative and stays so.
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override
    {
        id = QObject::qt_metacall(call, id, arguments);
        if (id == 0 && call == QMetaObject::InvokeMetaMethod)
            ++count;
        return id - 1;
    }
    // Never reset, so a single value means little: the test compares it before and after an event.
    int count = 0;
};

// Seventeen significant digits tell any two different doubles apart, so a small change in an id
// still shows: 0.1 becomes 0.10000000000000001, while 1 and 2 give "1,2". The list's order is
// kept, so a reordering counts as a change.
QString joined(QList<double> ids)
{
    QStringList texts;
    for (double id : ids)
        texts.append(QString::number(id, 'g', 17));
    return texts.join(QLatin1Char(','));
}

// Holds a reference to each manager for the whole run. stateOf() uses the pointers without a null
// check, so the members it reads must be filled first.
struct Managers
{
    QSharedPointer<RemoteUiMoveDownloadsFilesManager> move;
    QSharedPointer<RemoteUiDownloadFileCryptographicHash> hash;
    QSharedPointer<RemoteUiRenameDownloadsFilesManager> rename;
    QSharedPointer<RemoteUiFilesOps> filesOps;
    QSharedPointer<RemoteUiStoragesManager> storages;
    QSharedPointer<RemoteUiDownloadsTagsManager> tags;
    QSharedPointer<RemoteUiExportImport> exportImport;
    QSharedPointer<RemoteUiDownloadsScheduler> scheduler;
    QSharedPointer<RemoteUiSoundNotificationsManager> sounds;
    QSharedPointer<RemoteDownloadsErrorsReportsManager> reports;
    QSharedPointer<RemoteUiDownloadsAutoRetryManager> retry;
    QSharedPointer<RemoteUiDownloadsModules> modules;
};

// What a part's manager shows, with the signals it has emitted so far.
QHash<QString, QString> stateOf(const Managers& m, const QHash<QString, SignalCounter*>& counters)
{
    QHash<QString, QString> s;
    s["uiMoveDownloadsFilesManager"] = joined(m.move->pendingDownloadsIdsWithFailedMove());
    s["uiFilesOps"] = QStringLiteral("%1 %2 %3").arg(m.filesOps->removingFiles()).arg(m.filesOps->separator())
                          .arg(m.filesOps->isReady());
    QString storages;
    for (const auto& info : m.storages->storagesInfos())
        storages += info.label + '|' + info.path + '|' + QString::number(info.isPrimary) + ';';
    s["uiStoragesManager"] = storages;
    QList<int> ids = m.tags->allTagsIds();
    // Sorted so that a different order from allTagsIds() does not pass for a change of the tags.
    std::sort(ids.begin(), ids.end());
    QString tags;
    for (int id : ids) {
        const auto* tag = static_cast<RemoteUiDownloadsTagManager*>(m.tags->tag(id));
        // The five strings go into one arg() call, which fills their places in a single pass. With
        // chained calls, a tag name holding "%3" would itself be replaced by a later value.
        tags += QStringLiteral("%1:%2:%3:%4:%5:%6;").arg(id).arg(tag->name(), tag->colorName(),
                                                               tag->defaultExtensions().join('/'),
                                                               tag->defaultDownloadFolder(), joined(tag->downloadsIds()));
    }
    s["uiDownloadsTagsManager"] = tags;
    QString sounds = QString::number(m.sounds->isPlaying());
    for (auto it = m.sounds->soundSources().constBegin(); it != m.sounds->soundSources().constEnd(); ++it)
        sounds += QString::number(it.key()) + '=' + it.value().toString() + ';';
    s["uiSoundNotifManager"] = sounds;
    QList<double> retryIds;
    for (qint64 id : m.retry->downloadsIds())
        retryIds.append(double(id));
    s["uiDownloadsAutoRetryManager"] = QString::number(m.retry->allowedErrors().size()) + ' ' + joined(retryIds);
    s["uiDownloadsModules"] = m.modules->modulesUids().join('/') + QString::number(m.modules->isReady());
    // Comes after the assignments above, which would otherwise overwrite the counts. For a part
    // with no text yet, operator[] makes an empty entry, so two signals give " #2". A signal that
    // leaves the getters' values as they were thus still changes the state.
    for (auto it = counters.constBegin(); it != counters.constEnd(); ++it)
        s[it.key()] += QStringLiteral(" #%1").arg(it.value()->count);
    return s;
}

template <class Part>
auto add(QtLxIpcCompositePart& root, const QString& name, QSharedPointer<Part> part)
{
    // The name given here is what events are routed by, so it has to match the keys in stateOf()
    // and in the objects table.
    root.addPart(name, part, false, false);
    return part->manager();
}
} // namespace

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    // The lowest bit of the first byte picks the encoding for the whole run: 1 or 3 means CBOR, 0
    // or 2 the other one. The link, the name reader and the decoding check below must share this
    // choice.
    const bool cbor = in.byte() & 1;
    // Handed to the parts as their thread. sendPostedEvents() below delivers events to objects of
    // the calling thread, so it has to be this one.
    QThread* here = QThread::currentThread();
    const auto root = QSharedPointer<QtLxIpcCompositePart>::create(nullptr, nullptr);
    Managers m;
    m.move = add(*root, "uiMoveDownloadsFilesManager", QSharedPointer<LxIpcUiMoveDownloadsFilesManagerClient>::create(here));
    m.rename = add(*root, "uiRenameDownloadsFilesManager",
                   QSharedPointer<LxIpcUiRenameDownloadsFilesManagerClient>::create(here));
    m.hash = add(*root, "uiDownloadsFilesHash", QSharedPointer<LxIpcUiDownloadFileCryptographicHashClient>::create(here));
    m.scheduler = add(*root, "uiDownloadsScheduler",
                      QSharedPointer<LxIpcUiDownloadsSchedulerClient>::create(
                          here, QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create()));
    m.storages = add(*root, "uiStoragesManager", QSharedPointer<LxIpcUiStoragesManagerClient>::create(here));
    m.tags = add(*root, "uiDownloadsTagsManager", QSharedPointer<LxIpcUiDownloadsTagsManagerClient>::create(here));
    m.exportImport = add(*root, "uiExportImport", QSharedPointer<LxIpcUiExportImportClient>::create(here));
    m.filesOps = add(*root, "uiFilesOps", QSharedPointer<LxIpcUiFilesOpsClient>::create(here));
    m.sounds = add(*root, "uiSoundNotifManager", QSharedPointer<LxIpcUiSoundNotificationsManagerClient>::create(here));
    m.reports = add(*root, "downloadsErrsReportsManager",
                    QSharedPointer<LxIpcDownloadsErrorsReportsManagerClient>::create(here));
    m.retry = add(*root, "uiDownloadsAutoRetryManager",
                  QSharedPointer<LxIpcUiDownloadsAutoRetryManagerClient>::create(here));
    m.modules = add(*root, "uiDownloadsModules", QSharedPointer<LxIpcUiDownloadsModulesClient>::create(here, false));
    const QHash<QString, QObject*> objects{
        {"uiMoveDownloadsFilesManager", m.move.data()}, {"uiRenameDownloadsFilesManager", m.rename.data()},
        {"uiDownloadsFilesHash", m.hash.data()},        {"uiDownloadsScheduler", m.scheduler.data()},
        {"uiStoragesManager", m.storages.data()},       {"uiDownloadsTagsManager", m.tags.data()},
        {"uiExportImport", m.exportImport.data()},      {"uiFilesOps", m.filesOps.data()},
        {"uiSoundNotifManager", m.sounds.data()},       {"downloadsErrsReportsManager", m.reports.data()},
        {"uiDownloadsAutoRetryManager", m.retry.data()}, {"uiDownloadsModules", m.modules.data()}};
    QHash<QString, SignalCounter*> counters;
    // Owns the counters that the hash points to. Growing the vector moves the unique_ptrs, not the
    // counters, so those pointers stay valid. Being declared after the managers, the counters are
    // destroyed before them.
    std::vector<std::unique_ptr<SignalCounter>> owned;
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        owned.push_back(std::make_unique<SignalCounter>(it.value()));
        counters.insert(it.key(), owned.back().get());
    }

    auto socket = QSharedPointer<FakeLinkSocket>::create();
    socket->setConnected(true);
    QtAbstractSocketLxIpc ipc(socket, root, 0, cbor);
    // Runs what the connect has queued, so that its output is written before the buffer is emptied
    // and is not blamed on the first event.
    QCoreApplication::sendPostedEvents();
    // What the connect itself sends (the retry lists are asked for) is not an event's doing.
    socket->device.takeWritten();
    for (int i = 0; i < 4 && !in.atEnd(); ++i) {
        // Two bytes form the length, one of them counted in sixteens: 2 sixteens and 5 make 37.
        // The largest is 255 * 16 + 255 = 4335.
        const int length = in.byte() * 16 + in.byte();
        const QByteArray message = in.take(size_t(length));
        // If the name matches no part, no entry is exempt in the comparison below and nothing may
        // change.
        const QString name = lxipcMessageName(message, cbor);
        const auto before = stateOf(m, counters);
        ipc.onReceived(message);
        QCoreApplication::sendPostedEvents();
        // A plain sendPostedEvents() leaves out deleteLater() requests made outside an event loop,
        // so they are asked for by type. This comes second because the events just delivered may
        // have made such requests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Module objects are made only on a user's call: make them as one would.
        for (const QString& uid : m.modules->modulesUids())
            m.modules->module(uid);
        // Checked before the test for a drop, so a frame that fails to decode may not cause a
        // reply either. It also covers the module() calls above.
        if (!socket->device.takeWritten().isEmpty())
            std::abort();
        // A frame that does not decode drops the connection (an empty one is
        // no frame); what the drop
        // changes (readiness) is the drop's doing, and nothing after it is read.
        if (cbor && !message.isEmpty()) {
            QCborParserError error;
            // Qt's own parser serves as the reference. The check goes one way: a frame it rejects
            // must drop the connection, but a drop on a frame it accepts is not an error here.
            QCborValue::fromCbor(message, &error);
            if (error.error != QCborError::NoError && socket->aborts == 0)
                std::abort();
        }
        if (socket->aborts > 0)
            break;
        const auto after = stateOf(m, counters);
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
            // For an event named uiFilesOps, the uiFilesOps entry may differ, but uiExportImport
            // going from " #0" to " #1" aborts.
            if (it.key() != name && after.value(it.key()) != it.value())
                std::abort();
        }
    }
    return 0;
}
