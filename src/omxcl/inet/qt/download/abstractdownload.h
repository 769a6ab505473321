#pragma once

#include "inet/qt/download/abstractdownloadmergeoptions.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadsettings.h"
#include "inet/qt/download/abstractdownloadtypes.h"
#include "inet/qt/download/abstractnetworkconsumerwithextratasks.h"
#include "qt/preview/abstractitempreviewsource.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <utility>

class AbstractChildDownloadsManager;
class AbstractDownloadResourceVersionSelector;
class AbstractNewDownloadsSource;
class QThread;

// The base of every download. The engine holds live downloads only through
// this interface; a deriving class keeps its own record and returns it from info().
class AbstractDownload : public AbstractNetworkConsumerWithExtraTasks
{
    Q_OBJECT
public:
    using TasksProgress = QHash<AbstractDownloadTask, std::pair<qint64, qint64>>;

    explicit AbstractDownload(qint64 id = 0, QObject* parent = nullptr);
    ~AbstractDownload() override;

    qint64 id() const override { return m_id; }

    virtual const AbstractDownloadPersistentInfo& info() const = 0;
    // The engine requires true.
    virtual bool setInfo(const AbstractDownloadPersistentInfo& info) = 0;
    virtual bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields,
                                  BitFlagsUpdateMode mode) = 0;
    virtual QSet<AbstractDownloadDestinationType> supportedDestinations() = 0;
    virtual bool supportsWriteOffset() const;
    virtual bool setWritersThread(QThread* thread) = 0;
    // Null when the download offers no choice of versions.
    virtual QSharedPointer<AbstractDownloadResourceVersionSelector> resourceVersionSelector();
    virtual void setSettings(const AbstractDownloadSettings& settings) = 0;
    virtual const AbstractDownloadSettings& settings() const = 0;
    // Takes over from a download of another module for the same resource.
    virtual bool setupBySourceDownload(QSharedPointer<AbstractDownload> source);
    virtual quint64 currentTasks() const = 0;
    virtual TasksProgress tasksProgress() = 0;
    virtual CompareDownloadsResult compareDownloads(const AbstractDownloadPersistentInfo& other) const;
    // A key of records such that compareDownloads finds a record the same
    // only where the record's key equals that of this download's own record;
    // null keys are never the same. Lets the check of a new download look at
    // the few records with its key instead of every record. None (the
    // default): every record is compared.
    using DuplicateKey = QByteArray (*)(const AbstractDownloadPersistentInfo& info);
    virtual DuplicateKey duplicateKey() const { return nullptr; }
    virtual bool acquireDownloadsMergeOptions(const AbstractDownloadPersistentInfo& info,
                                              AbstractDownloadMergeOptions& all, AbstractDownloadMergeOptions& chosen);
    virtual bool mergeIntoThisDownload(const AbstractDownloadPersistentInfo& info,
                                       const AbstractDownloadMergeOptions& options);
    virtual bool mergeIntoOtherDownload(AbstractDownloadPersistentInfo& info,
                                        const AbstractDownloadMergeOptions& options);
    virtual bool isChildDownloadsManagerRequired() const;
    virtual void setChildDownloadsManager(const QSharedPointer<AbstractChildDownloadsManager>& manager);
    virtual const QList<AbstractItemPreviewSource>& previews() const;
    virtual QSharedPointer<AbstractNewDownloadsSource> newDownloadsSource() const;
    // Ignored unless every bit of the key is among the record's supported options.
    virtual void setOption(quint64 key, const QVariant& value);
    virtual QVariant option(quint64 key);
    virtual bool isQueryingInfo() const = 0;
    virtual bool isStopping() const = 0;
    virtual bool isFinalizing() const;
    virtual AbstractDownloadErrorReportData errorReportData() const;
    virtual bool interactive() const { return m_interactive; }
    virtual void setInteractive(bool interactive) { m_interactive = interactive; }
    virtual bool setInitData(const QVariant& data);
    virtual QMap<QString, QVariant> details() const;

    void setId(qint64 id) { m_id = id; }
    // True while the download announces a files operation that begins from
    // the event loop of its thread, not within the announcement: its record
    // may then be written with the other downloads' of the same turn.
    bool filesOperationStartsLater() const { return m_filesOperationStartsLater; }
    void setFilesOperationStartsLater(bool later) { m_filesOperationStartsLater = later; }
    // Runs `action` in `context`'s thread once the record announced with a
    // files operation that starts later is stored, through the gate its saver
    // set; without one, at the next turn of the event loop.
    using RecordStoredGate = std::function<void(QObject* context, std::function<void()> action)>;
    void setRecordStoredGate(RecordStoredGate gate) { m_recordStoredGate = std::move(gate); }
    void afterRecordStored(QObject* context, std::function<void()> action);
    // The child's originators become ours followed by this download.
    void setupChildOriginatorName(AbstractDownloadPersistentInfo& childInfo) const;
    // `options` is already in the stored form.
    static void setAllOptions(AbstractDownloadPersistentInfo& info, const QList<QVariant>& options);

public slots:
    virtual void doCommand(AbstractDownloadCommand cmd) = 0;
    virtual void doCustomCommand(const QVariant& cmd, const QVariant& data);
    virtual void fileExistsAction(int fileIndex, AbstractDownloadFileExistsAction action);
    // Nested users produce one true and one false.
    void signalPerformingFilesOperations(bool performing);

signals:
    void changed(bool criticalChange);
    void performingFilesOperations(bool performing);
    // currentTasks() grew while running, outside a start: its readers need
    // not wait for their next look.
    void tasksChanged();
    void previewsReady();
    void stopping();
    void fileExistsActionRequired(int fileIndex, QStringList files);
    void fileExistsActionApplied(int fileIndex, AbstractDownloadFileExistsAction action, AbstractError error);
    void sendingRequestHeaders(qlonglong connectionId, QStringList headers);
    void gotResponseHeaders(qlonglong connectionId, QStringList headers);
    void mediaReadyToPlay(int fileIndex);

protected:
    virtual AbstractDownloadPersistentInfo& rwInfo();

    QHash<quint64, QVariant> allOptions() const;
    void backupOptions();
    void restoreOptions(bool removeBackup);
    void clearAllOptions();

    void chooseDefaultResourceVersion();
    void chooseDefaultResourceVersion(const QHash<quint64, QVariant>& options);
    void chooseDefaultResourceVersion(AbstractFileType fileType, int height, const QString& format,
                                      const QString& language);

    // "[originator]...[Class #id]: "
    QString logHeader() const;
    QString selfOriginatorName() const;
    static void setupGenericFieldsBySourceDownload(const AbstractDownloadPersistentInfo& source,
                                                   AbstractDownloadPersistentInfo& target);

private:
    int m_filesOpsNesting = 0;
    qint64 m_id = 0;
    bool m_interactive = false;
    bool m_filesOperationStartsLater = false;
    RecordStoredGate m_recordStoredGate;
};
