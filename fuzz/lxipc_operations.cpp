// The messages a client sends the engine's operation and service parts, in
// frames as the framing hands them on: decoded into a key/value map (a frame
// that does not decode drops the connection) and routed by name to the parts
// over recording engine objects. A message may only reach the object of the
// part it names.
#include <QCoreApplication>

#include "fakelink.h"
#include "files/abstractuidownloadfilecryptographichash.h"
#include "files/abstractuidownloadsscheduler.h"
#include "files/abstractuifilesops.h"
#include "files/abstractuimovedownloadsfilesmanager.h"
#include "files/abstractuirenamedownloadsfilesmanager.h"
#include "files/abstractuistoragesmanager.h"
#include "fuzzsupport.h"
#include "incomingdownloadsmodule.h"
#include "inet/qt/download/abstractdownloadstagsmanager.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "inet/qt/download/shortbloburlsmanager.h"
#include "download/abstractuidownloadinfo.h"
#include "lxipcdownloadserrorsreportsmanagerserver.h"
#include "lxipcshortbloburlsmanagerserver.h"
#include "lxipcuidownloadbuildandaddserver.h"
#include "lxipcuidownloadfilecryptographichashserver.h"
#include "lxipcuidownloadsautoretrymanagerserver.h"
#include "lxipcuidownloadsmanagerserver.h"
#include "lxipcuidownloadsmodulesserver.h"
#include "lxipcuidownloadsschedulerserver.h"
#include "lxipcuidownloadstagsmanagerserver.h"
#include "lxipcuiexportimportserver.h"
#include "lxipcuifilesopsserver.h"
#include "lxipcuimovedownloadsfilesmanagerserver.h"
#include "lxipcuirenamedownloadsfilesmanagerserver.h"
#include "lxipcuisoundnotificationsmanagerserver.h"
#include "lxipcuistoragesmanagerserver.h"
#include "manager/abstractuidownloadfileexistsactionrequest.h"
#include "manager/abstractuidownloadsmanager.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "qtabstractsocketlxipc.h"
#include "qtlxipccompositepart.h"
#include "settings/abstractuidownloadmodule.h"
#include "settings/abstractuidownloadsautoretrymanager.h"
#include "settings/abstractuidownloadsmodules.h"
#include "settings/abstractuiexportimport.h"
#include "settings/abstractuisoundnotificationsmanager.h"

#include <QBuffer>
#include <QCborValue>
#include <cstdlib>

#include "data/qt/checkedvariantstreamreader.h"
#include "lxipcmessagename.h"

namespace {
// Every call an engine object gets, as "part name:operation".
QStringList g_calls;
// The part name must be the one the server over the object is registered under, because the test
// compares it with the name in the message. A new recording method with another name would trap on
// a correctly routed message.
void called(const char* part, const char* what)
{
    g_calls.append(QLatin1String(part) + QLatin1Char(':') + QLatin1String(what));
}

// Reached through the download infos that FuzzBuildAndAdd hands out, so its calls are recorded
// under that part's name. It changes no record; it only notes that it was asked to.
class FuzzChanger : public AbstractDownloadInfoChanger
{
public:
    void changeFlags(quint64, bool) override { called("uiDownloadBuildAndAdd", "changeFlags"); }
    void updateWith(AbstractDownloadPersistentInfo, qint64, BitFlagsUpdateMode) override
    {
        called("uiDownloadBuildAndAdd", "updateWith");
    }
    void setFilePath(int, QString, bool) override { called("uiDownloadBuildAndAdd", "setFilePath"); }
    // Leaves no entry in g_calls, so the routing check does not see this call.
    void setFilePriority(int, int, AbstractDownloadPriority) override {}
};

// Builds of two downloads each, reported as soon as they are created.
class FuzzBuildAndAdd : public AbstractUiDownloadBuildAndAdd
{
public:
    void create(AbstractUiNewDownloadsRequest* request) override
    {
        // Recorded at once, while the built signal below is only queued. The id stays in builds
        // until abort() removes it; add() leaves it there.
        called("uiDownloadBuildAndAdd", "create");
        builds.insert(request->id());
        // The signal comes after create() has returned, at the next sendPostedEvents(). The lambda
        // carries a copy of the id and does not touch the request, and with this object as the
        // context Qt drops the call if the object is gone by then.
        QMetaObject::invokeMethod(this, [this, id = request->id()] { emit built(id); }, Qt::QueuedConnection);
    }
    // Has to agree with downloadInfo(), which accepts the indexes 0 and 1 for an open build and
    // gives null for the rest.
    int downloadCount(qlonglong id) override { return builds.contains(id) ? 2 : 0; }
    AbstractUiDownloadInfo* downloadInfo(qlonglong id, int index) override
    {
        // The id and the index come from the message, so an unknown build, a negative index or an
        // index of 2 and above ends here with null.
        if (!builds.contains(id) || index < 0 || index > 1)
            return nullptr;
        // Record, lock and changer are made afresh on each call, so nothing set through one info
        // shows up in the next one for the same download.
        AbstractDownloadsInfosKeeper::InfoRef ref;
        ref.infoPtr = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        ref.lockPtr = QSharedPointer<QReadWriteLock>::create();
        ref.readOnly = false;
        // The build's id is passed on for both of its downloads, so index 0 and index 1 give
        // managers with the same id.
        auto manager =
            QSharedPointer<AbstractDownloadPersistentInfoManager>::create(ref, QSharedPointer<FuzzChanger>::create(), id);
        return new AbstractUiDownloadInfo(manager, nullptr, nullptr, nullptr);
    }
    AbstractUiDownloadResourceVersionSelector* resourceVersionSelector(qlonglong, int) override { return nullptr; }
    void markDownloadAsExcluded(qlonglong, int, bool) override { called("uiDownloadBuildAndAdd", "exclude"); }
    bool isDownloadMarkedAsExcluded(qlonglong, int) override { return false; }
    void setDownloadOption(qlonglong, int, qulonglong, QVariant) override { called("uiDownloadBuildAndAdd", "option"); }
    bool canRetrieveMoreDownloads(qlonglong) const override { return false; }
    int tagId(qlonglong) const override { return 0; }
    int ignoredDuplicateDownloadsCount(qlonglong) const override { return 0; }
    int ignoredInvalidDownloadsCount(qlonglong) const override { return 0; }
    int ignoredUnsupportedDownloadsCount(qlonglong) const override { return 0; }
    void checkIfAcceptableUrl(QString) override { called("uiDownloadBuildAndAdd", "checkUrl"); }
    void checkIfAcceptableUrls(QStringList) override { called("uiDownloadBuildAndAdd", "checkUrls"); }
    void add(qlonglong, bool) override { called("uiDownloadBuildAndAdd", "add"); }
    void abort(qlonglong id, AbstractDownloadsUi::DownloadAbortReason) override
    {
        // The one call that may also be recorded when a message fails to decode, as the dropped
        // connection aborts the builds still open. It is noted even for an id that is not in
        // builds.
        called("uiDownloadBuildAndAdd", "abort");
        builds.remove(id);
    }
    void retrieveMoreDownloads(qlonglong) override { called("uiDownloadBuildAndAdd", "more"); }
    void ignoreUnwantedBehErrorAndContinueToBuild(qlonglong) override { called("uiDownloadBuildAndAdd", "ignore"); }
    QSet<qint64> builds;
};

// Keeps the part name of the download manager in one place, as each operation below records under
// it.
#define DM(op) called("uiDownloadsManager", op)
class FuzzDownloadsManager : public AbstractUiDownloadsManager
{
public:
    // Getters that only report state give fixed answers and record nothing, here and in the other
    // engine objects. A server may therefore read them at any time, even for a message to another
    // part, without tripping the routing check.
    int pendingFileExistsActionRequiredCount() const override { return 1; }
    AbstractUiDownloadFileExistsActionRequest* pendingFileExistsActionRequiredItem(int index) const override
    {
        // The only valid index is 0, to match the count of 1 above. Each call makes a new request
        // object and this class keeps no pointer to it.
        return index == 0 ? new AbstractUiDownloadFileExistsActionRequest(1, 0, {"a"}) : nullptr;
    }
    void startDownload(qlonglong, bool) override { DM("start"); }
    void stopDownload(qlonglong, bool) override { DM("stop"); }
    void restartDownload(qlonglong) override { DM("restart"); }
    void finalizeDownload(qlonglong) override { DM("finalize"); }
    void startAllDownloads() override { DM("startAll"); }
    void stopAllDownloads(bool) override { DM("stopAll"); }
    void startAllDownloadsWithPostFinishedTasks() override { DM("startAllPft"); }
    void stopAllDownloadsWithPostFinishedTasks() override { DM("stopAllPft"); }
    void checkIfRemoteResourceChanged(qlonglong) override { DM("changed"); }
    void openDownloadFolder(qlonglong, int) override { DM("openFolder"); }
    void openDownload(qlonglong, int) override { DM("open"); }
    void removeDownloads(QVariantList, bool, bool) override { DM("remove"); }
    void convertFilesToMp3(QVariantList, QList<int>, QString, int, int) override { DM("mp3"); }
    void convertFilesToMp4(QVariantList, QList<int>, QString) override { DM("mp4"); }
    void abortConvertFiles(QVariantList) override { DM("abortConvert"); }
    void performVirusCheck(QVariantList) override { DM("virus"); }
    void doCustomCommand(QVariantList, QVariant, QVariant) override { DM("custom"); }
    void fileExistsAction(qlonglong, int, AbstractDownloadsUi::DownloadFileExistsAction) override { DM("fileExists"); }
    void sumbitConvertFilesExistsReaction(int, QVariantList, bool) override { DM("reaction"); }
    void forceCheckForMissingFiles(QVariantList) override { DM("missing"); }
    bool autoStartPrevented() const override { return false; }
    AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit autoStartPreventerCulprit() const override
    {
        return AbstractDownloadsUi::AspcUnknown;
    }
    bool supportsMoveFilesToTrash() const override { return true; }
};

class FuzzMove : public AbstractUiMoveDownloadsFilesManager
{
public:
    // Ids travel as doubles here, so the value need not be whole; a cast to an integer type turns
    // 3.9 into 3.
    QList<double> pendingDownloadsIdsWithFailedMove() const override { return {3.9}; }
    void moveFiles(qlonglong, QString) override { called("uiMoveDownloadsFilesManager", "move"); }
    void abortMove(qlonglong) override { called("uiMoveDownloadsFilesManager", "abort"); }
    void retryFailedMove(qlonglong) override { called("uiMoveDownloadsFilesManager", "retry"); }
};

class FuzzRename : public AbstractUiRenameDownloadsFilesManager
{
public:
    void renameFile(qlonglong, int, QString) override { called("uiRenameDownloadsFilesManager", "rename"); }
};

class FuzzHash : public AbstractUiDownloadFileCryptographicHash
{
public:
    void calculate(qlonglong, int, AbstractDownloadsUi::CryptographicHashAlgorithm) override
    {
        // The name recorded is the part's, which need not resemble the class: this object's calls
        // count as uiDownloadsFilesHash, and those of the sound object as uiSoundNotifManager.
        called("uiDownloadsFilesHash", "calculate");
    }
    void abortCalculate(qlonglong, int) override { called("uiDownloadsFilesHash", "abort"); }
};

class FuzzStorages : public AbstractUiStoragesManager
{
public:
    int storagesCount() const override { return 0; }
    AbstractUiStorageInfo* storageInfo(int) const override { return nullptr; }
    QList<AbstractUiStoragesInfosManager::Info> storagesInfos() const override { return {{"l", "/", "/", false, true, false}}; }
    void queryBytesAvailable(QString) override { called("uiStoragesManager", "ba"); }
    void queryIfHasWriteAccess(QString) override { called("uiStoragesManager", "hwa"); }
    void isValidAbsoluteFilePath(QString) override { called("uiStoragesManager", "afp"); }
};

class FuzzExportImport : public AbstractUiExportImport
{
public:
    void exportDownloadsAsListOfUrls(QVariantList, bool, QString) override { called("uiExportImport", "urls"); }
    void exportDownloadsToCsv(QVariantList, int, bool, QString) override { called("uiExportImport", "csv"); }
    void exportDownloads(QVariantList, bool, QString) override { called("uiExportImport", "export"); }
    void importDownloads(QString) override { called("uiExportImport", "import"); }
    void exportSettings(QString) override { called("uiExportImport", "exportSettings"); }
    void importSettings(QString) override { called("uiExportImport", "importSettings"); }
};

class FuzzFilesOps : public AbstractUiFilesOps
{
public:
    bool removingFiles() const override { return false; }
    QChar separator() const override { return '/'; }
    void continueRemoveFiles(qlonglong, bool, bool) override { called("uiFilesOps", "continue"); }
    void abortRemoveFiles(qlonglong) override { called("uiFilesOps", "abort"); }
    void checkIfPathExists(QString) override { called("uiFilesOps", "exists"); }
};

class FuzzScheduler : public AbstractUiDownloadsScheduler
{
public:
    // Stays false after setSchedule() too: the setters record the call and store nothing, so the
    // answers do not depend on earlier messages.
    bool isScheduled(qlonglong) const override { return false; }
    int days(qlonglong) const override { return 0; }
    int fromTime(qlonglong) const override { return 0; }
    int toTime(qlonglong) const override { return 0; }
    void setSchedule(qlonglong, int, int, int) override { called("uiDownloadsScheduler", "set"); }
    void removeSchedule(qlonglong) override { called("uiDownloadsScheduler", "remove"); }
};

class FuzzSounds : public AbstractUiSoundNotificationsManager
{
public:
    QUrl soundSource(AppNotificationEvent::Event) const override { return {}; }
    Sources soundSources() const override { return {}; }
    bool isPlaying() const override { return false; }
    void setSoundSource(AppNotificationEvent::Event, QUrl) override { called("uiSoundNotifManager", "source"); }
    void playSound(AppNotificationEvent::Event) override { called("uiSoundNotifManager", "play"); }
    void playSoundIfEnabled(AppNotificationEvent::Event) override { called("uiSoundNotifManager", "playIf"); }
};

class FuzzRetries : public AbstractUiDownloadsAutoRetryManager
{
public:
    bool isErrorAutoRetryAllowedByUser(AbstractUiError*) const override { return false; }
    void setErrorAllowAutoRetryByUser(AbstractUiError*, bool) override
    {
        // Only the fact of the call is noted; the error object is neither read nor kept.
        called("uiDownloadsAutoRetryManager", "allow");
    }
    bool isErrorAutoRetryAllowedByCore(AbstractUiError*) const override { return false; }
    bool isDownloadSetToAutoRetry(qint64) const override { return false; }
    QList<qint64> downloadsIds() const override { return {1}; }
    QSet<DownloadErrorAllowedToAutoRetry> allowedErrors() const override { return {}; }
};

class FuzzTags : public AbstractDownloadsTagsManager
{
public:
    // Tag 1 is the only tag, and hasTag() and tag() agree with that. addTag() and removeTag() do
    // not alter it, so each message meets the same set.
    QHash<int, QtTagInfo> tags() const override { return {{1, {"t", "#000000"}}}; }
    bool hasTag(int id) const override { return id == 1; }
    QtTagInfo tag(int id) const override { return id == 1 ? QtTagInfo{"t", "#000000"} : QtTagInfo{}; }
    bool isTagReadOnly(int) const override { return false; }
    // Recorded although it returns a value, since taking an id is an operation and not a plain
    // query. The answer is 2 each time, the first number after the one existing tag.
    int acquireNextTagId() override
    {
        called("uiDownloadsTagsManager", "next");
        return 2;
    }
    void addTag(int, const QtTagInfo&) override { called("uiDownloadsTagsManager", "add"); }
    void changeTag(int, const QtTagInfo&) override { called("uiDownloadsTagsManager", "change"); }
    void removeTag(int) override { called("uiDownloadsTagsManager", "remove"); }
    // Ties download 5 to tag 1. downloadTags() and downloadsIdsWithTag() give the same pairing
    // whatever id they are asked for.
    QHash<qint64, QList<int>> downloadsTags() const override { return {{5, {1}}}; }
    QList<int> downloadTags(qint64) const override { return {1}; }
    void changeDownloadsTag(const QList<qint64>&, int, bool) override { called("uiDownloadsTagsManager", "assign"); }
    QSet<qint64> downloadsIdsWithTag(int) const override { return {5}; }
};

class FuzzModule : public AbstractUiDownloadModule
{
public:
    bool hasCustomInfoValue(QString) const override { return true; }
    // Gives the id back as the value, so text chosen by the client also travels the way of the
    // reply.
    QVariant getCustomInfo(QString id) override { return id; }
};

class FuzzModules : public AbstractUiDownloadsModules
{
public:
    QStringList modulesUids() const override { return {"downloadsweb"}; }
    // The pointer is to a member: it lives as long as this object and the caller must not delete
    // it. Any other uid gives null.
    AbstractUiDownloadModule* module(QString uid) override { return uid == "downloadsweb" ? &m_module : nullptr; }

private:
    FuzzModule m_module;
};

// Registers a part under its own T::name(), so the names the messages are matched by come from the
// servers themselves. The arguments are forwarded as they are, which lets a plain nullptr through
// where a literal 0 would arrive as an int.
template <class T, class... A>
void addPart(QtLxIpcCompositePart& root, A&&... args)
{
    root.addPart(T::name(), QSharedPointer<T>::create(std::forward<A>(args)...), false, false);
}
} // namespace

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    // Bit 0 picks the encoding and bit 1 the local peer flag, and the higher bits are ignored: 2
    // is QDataStream from a local peer, 3 is CBOR from one. The flag goes to the download manager,
    // export/import and sound parts.
    const quint8 mode = in.byte();
    const bool cbor = mode & 1;
    const bool localPeer = mode & 2;

    auto incoming = QSharedPointer<IncomingDownloadsModule>::create(
        QSharedPointer<IncomingDownloadsModule::IdCounter>::create(100));
    // Done before the build server below receives the module.
    incoming->initialize(true);
    auto details = QSharedPointer<DownloadsTagsDetailsKeeper>::create();
    const auto root = QSharedPointer<QtLxIpcCompositePart>::create(nullptr, nullptr);
    addPart<LxIpcUiDownloadBuildAndAddServer>(*root, QSharedPointer<FuzzBuildAndAdd>::create(), incoming);
    addPart<LxIpcUiDownloadsManagerServer>(*root, QSharedPointer<FuzzDownloadsManager>::create(), localPeer);
    // A real manager and not a recording one, so a message to this part must leave g_calls as it
    // was.
    addPart<LxIpcShortBlobUrlsManagerServer>(*root, QSharedPointer<ShortBlobUrlsManager>::create());
    addPart<LxIpcUiMoveDownloadsFilesManagerServer>(*root, QSharedPointer<FuzzMove>::create());
    addPart<LxIpcUiRenameDownloadsFilesManagerServer>(*root, QSharedPointer<FuzzRename>::create());
    addPart<LxIpcUiDownloadFileCryptographicHashServer>(*root, QSharedPointer<FuzzHash>::create());
    addPart<LxIpcUiStoragesManagerServer>(*root, QSharedPointer<FuzzStorages>::create());
    addPart<LxIpcUiDownloadsTagsManagerServer>(*root, QSharedPointer<FuzzTags>::create(), details);
    addPart<LxIpcUiExportImportServer>(*root, QSharedPointer<FuzzExportImport>::create(), localPeer);
    addPart<LxIpcUiFilesOpsServer>(*root, QSharedPointer<FuzzFilesOps>::create());
    addPart<LxIpcUiDownloadsSchedulerServer>(*root, QSharedPointer<FuzzScheduler>::create());
    addPart<LxIpcUiSoundNotificationsManagerServer>(*root, QSharedPointer<FuzzSounds>::create(), localPeer);
    // Has no engine object behind it, and no class above records under its name, so any call noted
    // for a message to this part is a misrouted one.
    addPart<LxIpcDownloadsErrorsReportsManagerServer>(*root, nullptr);
    addPart<LxIpcUiDownloadsAutoRetryManagerServer>(*root, QSharedPointer<FuzzRetries>::create());
    addPart<LxIpcUiDownloadsModulesServer>(*root, QSharedPointer<FuzzModules>::create());

    auto socket = QSharedPointer<FakeLinkSocket>::create();
    socket->setConnected(true);
    QtAbstractSocketLxIpc ipc(socket, root, 0, cbor);
    // Lets what the setup queued run before the first message, so that it is not counted as that
    // message's doing.
    QCoreApplication::sendPostedEvents();
    // The list is global and outlives an input, so calls left from the setup or from an earlier
    // input are cleared here, after the queued events have run.
    g_calls.clear();
    // Up to three messages, each as the framing hands it on: a create and what follows it.
    for (int i = 0; i < 3 && !in.atEnd(); ++i) {
        // One byte times 16 plus another, so a message is at most 255 * 16 + 255 = 4335 bytes.
        // Different pairs can give the same length: 1 * 16 + 0 and 0 * 16 + 16 are both 16.
        const int length = in.byte() * 16 + in.byte();
        const QByteArray message = in.take(size_t(length));
        // Read from the raw bytes and not asked of the link, so what the check expects does not
        // rest on the routing it checks.
        const QString name = lxipcMessageName(message, cbor);
        // Marks where this message's calls begin. It has to be taken before onReceived(), which
        // may already add some.
        const qsizetype before = g_calls.size();
        ipc.onReceived(message);
        // Runs the queued work of this message, such as the built signal of a create, before its
        // calls are checked. Left for later, that work would be held against the name in the next
        // message.
        QCoreApplication::sendPostedEvents();
        // A message reaches only the object of the part it names. One that
        // does not decode reaches none: the connection drops, which only
        // aborts the builds it left open, and nothing after it is read.
        const bool dropped = socket->aborts > 0;
        // Goes over the new calls only; those before the mark were checked with the messages they
        // belong to.
        for (qsizetype c = before; c < g_calls.size(); ++c) {
            const QString& call = g_calls.at(c);
            // A message for uiFilesOps may leave uiFilesOps:exists but not uiStoragesManager:ba.
            // The colon is part of the prefix, so a name that is just the beginning of another
            // part's name does not match. After a drop the whole text must be the abort entry.
            if (dropped ? call != QLatin1String("uiDownloadBuildAndAdd:abort")
                        : !call.startsWith(name + QLatin1Char(':')))
                std::abort();
        }
        // Tested after the loop above, so the calls made by the drop itself are still checked. The
        // count is not reset between messages, and one abort ends the input.
        if (socket->aborts > 0)
            break;
    }
    // Takes the replies off the device; their content is not examined.
    socket->device.takeWritten();
    return 0;
}
