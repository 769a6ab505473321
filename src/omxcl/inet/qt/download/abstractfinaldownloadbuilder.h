#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadabortreason.h"
#include "inet/qt/download/abstractdownloadtypes.h"
#include "inet/qt/download/creatingdownloadaccompanyinginfo.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>
#include <QWeakPointer>

class AbstractCustomProtocolUrlTranslator;
class AbstractDownload;
class AbstractDownloadPersistentInfoTuner;
class AbstractDownloadTuner;
class AbstractDownloadsAuthManager;
class AbstractDownloadsIgnoreSslCertsErrorsManager;
class AbstractDownloadsModulesTools;
class AbstractDownloadsQuerySlots;
struct AbstractDownloadPersistentInfo;

// Brings a download a module has just created into its final form: queries
// the resource, lets another module take it over or try it, retries links of
// the program's own scheme, waits for the user's answers to credentials and
// certificate questions, and reports an unwanted page. Owns no download: the
// caller keeps the pointers and acts on the signals. Engine thread.
class AbstractFinalDownloadBuilder : public QObject
{
    Q_OBJECT
public:
    // Required: the modules tools; the others may be null.
    AbstractFinalDownloadBuilder(QSharedPointer<AbstractDownloadsModulesTools> modulesTools,
                                 QSharedPointer<AbstractDownloadsAuthManager> authManager,
                                 QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager> sslErrorsManager,
                                 QSharedPointer<AbstractCustomProtocolUrlTranslator> urlTranslator,
                                 QObject* parent = nullptr);
    ~AbstractFinalDownloadBuilder() override;

    void setPreBuildTuner(QSharedPointer<AbstractDownloadPersistentInfoTuner> tuner);
    void setPostBuildTuner(QSharedPointer<AbstractDownloadPersistentInfoTuner> tuner);
    void setOptionsTuner(QSharedPointer<AbstractDownloadTuner> tuner);
    void setDetectUnwantedBehavior(bool detect);
    // The query of a new download is then command 1 instead of 0; a module's
    // candidate for a finished query is still asked command 0.
    void setQueryMinimalMode(bool minimal);
    bool isQueryMinimalMode() const { return m_queryMinimalMode; }
    // Queries to a server then wait for a slot within the engine's connection
    // limits; without, they run at once. Held weakly: the automatic start that
    // hands them out holds the builder through the downloads manager.
    void setQuerySlots(QWeakPointer<AbstractDownloadsQuerySlots> querySlots);

    bool isBuilding(qint64 id) const;
    // The end of the build leaves the download registered with the credentials manager.
    void keepAuthManagerRegistration(qint64 id);

    // The unwanted-page error ("AbstractDownloadError" 5) of a download's record, or none.
    static AbstractError unwantedPageError(const AbstractDownloadPersistentInfo& info);

public slots:
    // Ignored while the id is being built.
    void build(QSharedPointer<AbstractDownload> d, QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo);
    void abort(qint64 id, AbstractDownloadAbortReason reason);
    // Finishes a build that failed with the unwanted-page error; any thread.
    void ignoreUnwantedBehErrorAndContinueToBuild(QSharedPointer<AbstractDownload> d,
                                                  QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo);

signals:
    // d may be another object than the one built (same id): keep this one.
    void finished(QSharedPointer<AbstractDownload> d, QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo);
    void failed(QSharedPointer<AbstractDownload> d, QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                AbstractError error);
    void aborted(qint64 id, AbstractDownloadAbortReason reason);

private slots:
    void onDownloadRunning(bool running);
    void onDownloadErrRequestProcessed(const AbstractDownload* d, bool retryDownload);

private:
    struct BuildRecord;
    using BuildRecordPtr = QSharedPointer<BuildRecord>;

    void startBuild(const BuildRecordPtr& r);
    void sendQuery(const BuildRecordPtr& r);
    void runQuery(const BuildRecordPtr& r);
    void releaseQuerySlot(const BuildRecordPtr& r);
    // Out of the table, with the registrations this build made undone.
    void takeRecord(const BuildRecordPtr& r);
    bool tryTakeover(const BuildRecordPtr& r);
    bool tryNextCandidate(const BuildRecordPtr& r);
    bool tryTranslatedUrl(const BuildRecordPtr& r);
    void completeChain(const BuildRecordPtr& r);
    void finishBuild(const QSharedPointer<AbstractDownload>& d, QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                     bool ignoredUnwanted, bool keepStopped);
    void completeAbort(const BuildRecordPtr& r);
    void failBuild(const BuildRecordPtr& r, const AbstractError& error);
    // A replacement download of the module, same id and parent as d; null when none.
    QSharedPointer<AbstractDownload> createReplacement(const QSharedPointer<AbstractDownload>& d,
                                                       const QString& moduleUid) const;
    void endOfId(qint64 id);
    QString logHeader(qint64 id) const;

    QSharedPointer<AbstractDownloadsModulesTools> m_modulesTools;
    QSharedPointer<AbstractDownloadsAuthManager> m_authManager;
    QSharedPointer<AbstractDownloadsIgnoreSslCertsErrorsManager> m_sslErrorsManager;
    QSharedPointer<AbstractCustomProtocolUrlTranslator> m_urlTranslator;
    QSharedPointer<AbstractDownloadPersistentInfoTuner> m_preBuildTuner;
    QSharedPointer<AbstractDownloadPersistentInfoTuner> m_postBuildTuner;
    QSharedPointer<AbstractDownloadTuner> m_optionsTuner;
    bool m_detectUnwantedBehavior = false;
    bool m_queryMinimalMode = false;
    QWeakPointer<AbstractDownloadsQuerySlots> m_querySlots;
    QHash<qint64, BuildRecordPtr> m_records;
    // The URLs each id's build went to, so that a link pointing back never loops.
    QHash<qint64, QSet<QUrl>> m_triedUrls;
};
