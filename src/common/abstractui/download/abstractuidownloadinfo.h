/*
 * Gives QML a flat, cached picture of one download. The getters defined inline return a member, or
 * a cast of one, without touching a record, while the private update slots are the way in for
 * fresh values. The assign template compares, stores and then emits the property's own signal, so
 * bindings run again only on a real change. Setters work in the other direction, towards the
 * record, and the cached value catches up with a later update. Three properties, state, canUpload
 * and filesDragUriList, have no member named after them and get their answer in code outside the
 * class body.
 */
#pragma once

#include "inet/qt/download/abstractdownloadsui.h"

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

// Names are enough here because these types appear only as pointers, references or shared pointer
// arguments. Code that looks inside one of them has to include its real header.
class AbstractDownloadInfoChanger;
class AbstractDownloadPersistentInfoManager;
class AbstractDownloadRunTimeInfoManager;
class AbstractDownloadsScheduleRecordsKeeper;
class AbstractParentDownloadsSummInfoSource;
class AbstractUiError;
struct AbstractDownloadLiveState;
struct AbstractDownloadLockOperationInfo;
struct AbstractError;

// One download as the QML user interface shows and edits it. Values come from
// the persistent record, the run-time record, a parent's summary and the
// schedule records, each through an object that may be missing; writes ask
// the download's info changer and the value follows the record's change.
class AbstractUiDownloadInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 id READ id CONSTANT)
    Q_PROPERTY(qint64 parentId READ parentId NOTIFY parentIdChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QUrl resourceUrl READ resourceUrl WRITE setResourceUrl NOTIFY resourceUrlChanged)
    Q_PROPERTY(QUrl webPageUrl READ webPageUrl NOTIFY webPageUrlChanged)
    Q_PROPERTY(qint64 downloadSpeed READ downloadSpeed NOTIFY downloadSpeedChanged)
    Q_PROPERTY(qint64 uploadSpeed READ uploadSpeed NOTIFY uploadSpeedChanged)
    Q_PROPERTY(qint64 size READ size NOTIFY sizeChanged)
    Q_PROPERTY(qint64 selectedSize READ selectedSize NOTIFY selectedSizeChanged)
    Q_PROPERTY(qint64 bytesDownloaded READ bytesDownloaded NOTIFY bytesDownloadedChanged)
    Q_PROPERTY(qint64 selectedBytesDownloaded READ selectedBytesDownloaded NOTIFY selectedBytesDownloadedChanged)
    Q_PROPERTY(qint64 bytesUploaded READ bytesUploaded NOTIFY bytesUploadedChanged)
    Q_PROPERTY(QDateTime added READ added NOTIFY addedChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)
    Q_PROPERTY(bool buildingFinalDownload READ buildingFinalDownload NOTIFY buildingFinalDownloadChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool stopping READ stopping NOTIFY stoppingChanged)
    Q_PROPERTY(AbstractUiError* error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString destinationPath READ destinationPath WRITE setDestinationPath NOTIFY destinationPathChanged)
    Q_PROPERTY(bool autoStartAllowed READ autoStartAllowed WRITE setAutoStartAllowed NOTIFY autoStartAllowedChanged)
    Q_PROPERTY(bool finalDownload READ finalDownload NOTIFY finalDownloadChanged)
    Q_PROPERTY(int filesCount READ filesCount NOTIFY filesCountChanged)
    Q_PROPERTY(bool missingFiles READ missingFiles NOTIFY missingFilesChanged)
    Q_PROPERTY(bool missingStorage READ missingStorage NOTIFY missingStorageChanged)
    Q_PROPERTY(bool allocating READ allocating NOTIFY allocatingChanged)
    Q_PROPERTY(int allocatingProgress READ allocatingProgress NOTIFY allocatingProgressChanged)
    Q_PROPERTY(bool checkingFiles READ checkingFiles NOTIFY checkingFilesChanged)
    Q_PROPERTY(int checkingFilesProgress READ checkingFilesProgress NOTIFY checkingFilesProgressChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(int downloadingProgress READ downloadingProgress NOTIFY downloadingProgressChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(int uploadingProgress READ uploadingProgress NOTIFY uploadingProgressChanged)
    Q_PROPERTY(AbstractDownloadsUi::DownloadPriority priority READ priority WRITE setPriority NOTIFY priorityChanged)
    Q_PROPERTY(bool hasPostFinishedTasks READ hasPostFinishedTasks NOTIFY hasPostFinishedTasksChanged)
    Q_PROPERTY(bool mergingFiles READ mergingFiles NOTIFY mergingFilesChanged)
    Q_PROPERTY(int mergingFilesProgress READ mergingFilesProgress NOTIFY mergingFilesProgressChanged)
    Q_PROPERTY(QString lockReason READ lockReason NOTIFY lockReasonChanged)
    Q_PROPERTY(bool loRunning READ loRunning NOTIFY loRunningChanged)
    Q_PROPERTY(double loProgress READ loProgress NOTIFY loProgressChanged)
    Q_PROPERTY(AbstractUiError* loError READ loError NOTIFY loErrorChanged)
    Q_PROPERTY(quint64 flags READ flags WRITE setFlags NOTIFY flagsChanged)
    Q_PROPERTY(bool scheduled READ scheduled NOTIFY scheduledChanged)
    Q_PROPERTY(bool sequentialDownload READ sequentialDownload WRITE setSequentialDownload NOTIFY sequentialDownloadChanged)
    Q_PROPERTY(bool hasChildDownloads READ hasChildDownloads NOTIFY hasChildDownloadsChanged)
    Q_PROPERTY(int childDownloadsCount READ childDownloadsCount NOTIFY childDownloadsCountChanged)
    Q_PROPERTY(QUrl remotePreviewImgUrl READ remotePreviewImgUrl NOTIFY remotePreviewImgUrlChanged)
    Q_PROPERTY(QString mediaDurationHr READ mediaDurationHr NOTIFY mediaDurationHrChanged)
    Q_PROPERTY(QString ageHr READ ageHr NOTIFY ageHrChanged)
    Q_PROPERTY(quint64 supportedOptions READ supportedOptions NOTIFY supportedOptionsChanged)
    Q_PROPERTY(QVariantList originFilesTypes READ originFilesTypes NOTIFY originFilesTypesChanged)
    Q_PROPERTY(bool disablePostFinishedTasks READ disablePostFinishedTasks WRITE setDisablePostFinishedTasks NOTIFY disablePostFinishedTasksChanged)
    Q_PROPERTY(quint64 allFilesTypes READ allFilesTypes NOTIFY allFilesTypesChanged)
    Q_PROPERTY(QString moduleUid READ moduleUid NOTIFY moduleUidChanged)
    Q_PROPERTY(AbstractDownloadsUi::DownloadResumeSupport resumeSupport READ resumeSupport NOTIFY resumeSupportChanged)
    Q_PROPERTY(AbstractDownloadsUi::DownloadExistingFileReaction existingFileReaction READ existingFileReaction WRITE setExistingFileReaction NOTIFY existingFileReactionChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool canUpload READ canUpload NOTIFY canUploadChanged)
    Q_PROPERTY(bool ignoreURatioLimit READ ignoreURatioLimit WRITE setIgnoreURatioLimit NOTIFY ignoreURatioLimitChanged)
    Q_PROPERTY(QStringList filesDragUriList READ filesDragUriList NOTIFY filesDragUriListChanged)
    Q_PROPERTY(QVariant details READ details NOTIFY detailsChanged FINAL)

public:
    // The four sources are held by shared pointer, so they live at least as long as this object
    // holds them. The parent argument is the usual QObject owner, which deletes this object along
    // with itself.
    AbstractUiDownloadInfo(QSharedPointer<AbstractDownloadPersistentInfoManager> persistentInfoManager,
                           QSharedPointer<AbstractParentDownloadsSummInfoSource> parentSummInfoManager,
                           QSharedPointer<AbstractDownloadRunTimeInfoManager> runTimeInfoManager,
                           QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> scheduleRecordsKeeper,
                           QObject* parent = nullptr);
    ~AbstractUiDownloadInfo() override;

    // The property is CONSTANT and has no notify signal, so a binding reads it once and keeps the
    // answer. The id therefore has to be settled before QML sees the object and must not change
    // later.
    qint64 id() const { return m_id; }
    // The record and its changer; may be null.
    QSharedPointer<AbstractDownloadPersistentInfoManager> persistentInfoManager() const
    {
        // Returns a copy of the shared pointer, so a caller that keeps it keeps the manager alive
        // even after this object is gone.
        return m_persistentInfoManager;
    }
    // Gives -1 until an update has stored something else.
    qint64 parentId() const { return m_parentId; }
    // This and the inline getters below take no lock and read no record, which keeps them cheap
    // for bindings. What they return is as fresh as the last update and no fresher.
    QString title() const { return m_title; }
    QUrl resourceUrl() const { return m_resourceUrl; }
    QUrl webPageUrl() const { return m_webPageUrl; }
    qint64 downloadSpeed() const { return m_downloadSpeed; }
    qint64 uploadSpeed() const { return m_uploadSpeed; }
    // Byte counts reach JavaScript as double numbers, which hold whole numbers exactly up to 2^53.
    qint64 size() const { return m_size; }
    qint64 selectedSize() const { return m_selectedSize; }
    qint64 bytesDownloaded() const { return m_bytesDownloaded; }
    qint64 selectedBytesDownloaded() const { return m_selectedBytesDownloaded; }
    qint64 bytesUploaded() const { return m_bytesUploaded; }
    QDateTime added() const { return m_added; }
    bool finished() const { return m_finished; }
    bool buildingFinalDownload() const { return m_buildingFinalDownload; }
    bool running() const { return m_running; }
    bool stopping() const { return m_stopping; }
    // The pointer stays the property of C++ code, and it is null until an error object has been
    // made, so QML has to allow for null.
    AbstractUiError* error() const { return m_error; }
    QString destinationPath() const { return m_destinationPath; }
    bool autoStartAllowed() const { return m_autoStartAllowed; }
    bool finalDownload() const { return m_finalDownload; }
    int filesCount() const { return m_filesCount; }
    bool missingFiles() const { return m_missingFiles; }
    bool missingStorage() const { return m_missingStorage; }
    bool allocating() const { return m_allocating; }
    // Starts at -1, which lies outside 0..100 and so can be told apart from a real 0 percent.
    int allocatingProgress() const { return m_allocatingProgress; }
    bool checkingFiles() const { return m_checkingFiles; }
    int checkingFilesProgress() const { return m_checkingFilesProgress; }
    bool downloading() const { return m_downloading; }
    int downloadingProgress() const { return m_downloadingProgress; }
    bool uploading() const { return m_uploading; }
    int uploadingProgress() const { return m_uploadingProgress; }
    // The member is a plain int that starts at -1, so before the first update the result carries
    // the number -1 and need not match a named priority.
    AbstractDownloadsUi::DownloadPriority priority() const { return static_cast<AbstractDownloadsUi::DownloadPriority>(m_priority); }
    bool hasPostFinishedTasks() const { return m_hasPostFinishedTasks; }
    bool mergingFiles() const { return m_mergingFiles; }
    int mergingFilesProgress() const { return m_mergingFilesProgress; }
    QString lockReason() const { return m_lockReason; }
    bool loRunning() const { return m_loRunning; }
    // Unlike the other progress values this one is a double. assignProgress takes an int reference
    // and cannot store it.
    double loProgress() const { return m_loProgress; }
    AbstractUiError* loError() const { return m_loError; }
    // JavaScript bit operators work on 32 bits, so a flag above bit 31 cannot be tested with & in
    // QML. The same holds for supportedOptions and allFilesTypes.
    quint64 flags() const { return m_flags; }
    bool scheduled() const { return m_scheduled; }
    bool sequentialDownload() const { return m_sequentialDownload; }
    bool hasChildDownloads() const { return m_hasChildDownloads; }
    int childDownloadsCount() const { return m_childDownloadsCount; }
    QUrl remotePreviewImgUrl() const { return m_remotePreviewImgUrl; }
    QString mediaDurationHr() const { return m_mediaDurationHr; }
    QString ageHr() const { return m_ageHr; }
    quint64 supportedOptions() const { return m_supportedOptions; }
    QVariantList originFilesTypes() const { return m_originFilesTypes; }
    bool disablePostFinishedTasks() const { return m_disablePostFinishedTasks; }
    quint64 allFilesTypes() const { return m_allFilesTypes; }
    QString moduleUid() const { return m_moduleUid; }
    // The number is stored as int and turned into the enum only on reading, as with priority and
    // existingFileReaction. Code that fills these members has to convert the other way.
    AbstractDownloadsUi::DownloadResumeSupport resumeSupport() const { return static_cast<AbstractDownloadsUi::DownloadResumeSupport>(m_resumeSupport); }
    AbstractDownloadsUi::DownloadExistingFileReaction existingFileReaction() const { return static_cast<AbstractDownloadsUi::DownloadExistingFileReaction>(m_existingFileReaction); }
    // With no stored text to compare against, stateChanged has to be emitted whenever a value that
    // the answer depends on changes. A new input to this method needs its own trigger, or QML goes
    // on showing the old state.
    QString state() const;
    // Has no member either, so canUploadChanged must follow the values this answer is made from.
    bool canUpload() const;
    bool ignoreURatioLimit() const { return m_ignoreURatioLimit; }
    // Returns a list by value at each call, so a caller that needs it several times should keep
    // its own copy.
    QStringList filesDragUriList() const;
    QVariant details() const { return m_details; }

    // Since the new value comes back by way of the record, a getter called straight after a setter
    // may still return the old one. Callers should wait for the notify signal instead of reading
    // back at once.
    void setTitle(const QString& value);
    void setResourceUrl(const QUrl& value);
    void setDestinationPath(const QString& value);
    void setAutoStartAllowed(bool value);
    void setPriority(AbstractDownloadsUi::DownloadPriority value);
    void setFlags(quint64 value);
    void setSequentialDownload(bool value);
    void setDisablePostFinishedTasks(bool value);
    void setExistingFileReaction(AbstractDownloadsUi::DownloadExistingFileReaction value);
    void setIgnoreURatioLimit(bool value);

    // Objects made at each call, without a parent: the caller owns them.
    Q_INVOKABLE QObject* fileInfo(int fileIndex);
    // When QML makes the call, the engine takes over a returned QObject that has no parent and
    // collects it once no script refers to it. C++ callers have to delete it or give it a parent.
    Q_INVOKABLE QObject* progressMap(int mapSize);
    Q_INVOKABLE QObject* filesTreeListModel();
    Q_INVOKABLE QObject* connectionsModel();
    Q_INVOKABLE QObject* subtitlesModel();
    Q_INVOKABLE void addMirrorUrl(const QUrl& url);
    // This and the two methods below are calls, not properties, so a binding that uses them is not
    // evaluated again when the files change. Such a binding has to read a property with a notify
    // signal as well.
    Q_INVOKABLE bool hasLargeEnoughPreviewableMediaFile(qint64 minimumSize);
    Q_INVOKABLE int nonSkippedFilesCount();
    Q_INVOKABLE int firstNonSkippedFileIndex();

    // Reads every source again (the cache calls it after a keeper's reset).
    void forceUpdate();

signals:
    // No property names this as its notify signal, so bindings do not listen to it. It serves code
    // that connects to it by hand.
    void changed();
    // The property signals take no arguments, which lets their addresses be passed as the Signal
    // type to the assign helpers. A signal with a parameter would not fit.
    void parentIdChanged();
    void titleChanged();
    void resourceUrlChanged();
    void webPageUrlChanged();
    void downloadSpeedChanged();
    void uploadSpeedChanged();
    void sizeChanged();
    void selectedSizeChanged();
    void bytesDownloadedChanged();
    void selectedBytesDownloadedChanged();
    void bytesUploadedChanged();
    void addedChanged();
    void finishedChanged();
    void buildingFinalDownloadChanged();
    void runningChanged();
    void stoppingChanged();
    void errorChanged();
    void destinationPathChanged();
    void autoStartAllowedChanged();
    void finalDownloadChanged();
    void filesCountChanged();
    void missingFilesChanged();
    void missingStorageChanged();
    void allocatingChanged();
    void allocatingProgressChanged();
    void checkingFilesChanged();
    void checkingFilesProgressChanged();
    void downloadingChanged();
    void downloadingProgressChanged();
    void uploadingChanged();
    void uploadingProgressChanged();
    void priorityChanged();
    void hasPostFinishedTasksChanged();
    void mergingFilesChanged();
    void mergingFilesProgressChanged();
    void lockReasonChanged();
    void loRunningChanged();
    void loProgressChanged();
    void loErrorChanged();
    void flagsChanged();
    void scheduledChanged();
    void sequentialDownloadChanged();
    void ignoreURatioLimitChanged();
    void hasChildDownloadsChanged();
    void childDownloadsCountChanged();
    void remotePreviewImgUrlChanged();
    void mediaDurationHrChanged();
    void ageHrChanged();
    void supportedOptionsChanged();
    void originFilesTypesChanged();
    void disablePostFinishedTasksChanged();
    void allFilesTypesChanged();
    void moduleUidChanged();
    void resumeSupportChanged();
    void existingFileReactionChanged();
    void stateChanged();
    void canUploadChanged();
    void filesDragUriListChanged();
    void detailsChanged();

private slots:
    // These slots take no arguments and read their source afresh, so running one twice in a row
    // does no harm: the second run finds equal values and assign stays quiet.
    void updateByPersistentInfo();
    void updateByParentSummInfo();
    // This slot and updateByParentSummInfo feed the same members. If both wrote for one download,
    // the values would flip between the two sources and each flip would emit signals.
    void updateByRunTimeInfo();
    void updateByScheduleRecord();
    // This slot and onScheduleRecordChanged are handed ids, so news about other downloads can be
    // dropped before anything is read.
    void onParentSummInfoChanged(const QList<qint64>& ids);
    void onScheduleRecordChanged(qint64 id);

private:
    using Signal = void (AbstractUiDownloadInfo::*)();

    // T is deduced from both the member and the value, so the two types must match exactly.
    // Passing a qint64 for an int member does not compile until the caller converts it.
    template <class T>
    void assign(T& member, const T& value, Signal signal)
    {
        // Equal values end here. Without this test every update would wake the bindings of every
        // property, changed or not.
        if (member == value)
            return;
        // The store comes before the signal because directly connected slots run inside the emit
        // and call the getter. In the other order they would read the old value.
        member = value;
        // Slots run in the middle of an update, when members assigned later in the same pass still
        // hold their old values. A handler that combines several properties may see a mix until
        // the remaining signals arrive.
        emit(this->*signal)();
    }
    // Only a change of the stored whole percent counts.
    void assignProgress(int& member, double percent, Signal signal);
    // The pointer is passed by value, so this cannot replace m_error or m_loError. The new error
    // goes into the existing object, and the signal tells users of the property to look again.
    void assignError(AbstractUiError* member, const AbstractError& error, Signal signal);
    // The values the run-time record and a parent's summary both give, in one order.
    void assignRunState(const AbstractDownloadLiveState& live, bool buildingFinalDownload, bool missingFiles,
                        const QString& lockReason, const AbstractDownloadLockOperationInfo& lockOperation,
                        qint64 allFilesTypes);
    // Takes the same operation record that assignRunState receives, so both can work from one
    // reading of it.
    void assignLongOperation(const AbstractDownloadLockOperationInfo& operation);
    bool isParentWithSummary() const;
    // Returns a shared pointer, so the changer stays alive while a setter uses it. Without a
    // persistent info manager there is none to return, and setters have to allow for an empty
    // result.
    QSharedPointer<AbstractDownloadInfoChanger> changer() const;

    // The sources are declared first and so are destroyed after the cached values below them.
    QSharedPointer<AbstractDownloadPersistentInfoManager> m_persistentInfoManager;
    QSharedPointer<AbstractParentDownloadsSummInfoSource> m_parentSummInfoManager;
    QSharedPointer<AbstractDownloadRunTimeInfoManager> m_runTimeInfoManager;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_scheduleRecordsKeeper;
    // Holds -1 until a real id is stored.
    qint64 m_id = -1;
    AbstractUiError* m_error = nullptr;
    AbstractUiError* m_loError = nullptr;
    // Has no property, getter or signal, so QML learns of a change here only through the signal of
    // a value derived from it.
    QStringList m_topLevelPaths;
    qint64 m_parentId = -1;
    QString m_title;
    QUrl m_resourceUrl;
    QUrl m_webPageUrl;
    // assign compares against these starting values too. A first update that brings a speed of 0
    // emits nothing, because QML has already read 0.
    qint64 m_downloadSpeed = 0;
    qint64 m_uploadSpeed = 0;
    qint64 m_size = 0;
    qint64 m_selectedSize = 0;
    qint64 m_bytesDownloaded = 0;
    qint64 m_selectedBytesDownloaded = 0;
    qint64 m_bytesUploaded = 0;
    // An invalid date until the first value arrives.
    QDateTime m_added;
    bool m_finished = false;
    bool m_buildingFinalDownload = false;
    bool m_running = false;
    bool m_stopping = false;
    QString m_destinationPath;
    bool m_autoStartAllowed = false;
    bool m_finalDownload = false;
    int m_filesCount = 0;
    bool m_missingFiles = false;
    bool m_missingStorage = false;
    bool m_allocating = false;
    // Starting from -1 makes the first real value count as a change: going from -1 to 0 is
    // announced, while a start at 0 would hide it.
    int m_allocatingProgress = -1;
    bool m_checkingFiles = false;
    int m_checkingFilesProgress = -1;
    bool m_downloading = false;
    int m_downloadingProgress = -1;
    bool m_uploading = false;
    int m_uploadingProgress = -1;
    // Kept as int so that -1 can stand for a priority not yet read.
    int m_priority = -1;
    bool m_hasPostFinishedTasks = false;
    bool m_mergingFiles = false;
    int m_mergingFilesProgress = -1;
    QString m_lockReason;
    bool m_loRunning = false;
    double m_loProgress = -1.0;
    quint64 m_flags = 0;
    bool m_scheduled = false;
    bool m_sequentialDownload = false;
    bool m_hasChildDownloads = false;
    int m_childDownloadsCount = 0;
    QUrl m_remotePreviewImgUrl;
    QString m_mediaDurationHr;
    QString m_ageHr;
    quint64 m_supportedOptions = 0;
    QVariantList m_originFilesTypes;
    bool m_disablePostFinishedTasks = false;
    // Unsigned, while assignRunState receives the value as qint64, so it needs a cast before
    // assign will accept the pair.
    quint64 m_allFilesTypes = 0;
    QString m_moduleUid;
    // Starts at 0, unlike m_priority, so a first update that brings the enum value 0 passes
    // without a signal.
    int m_resumeSupport = 0;
    int m_existingFileReaction = 0;
    bool m_ignoreURatioLimit = false;
    // An invalid QVariant at first, which QML sees as undefined.
    QVariant m_details;
};
