/*
 * Lets a user interface drive downloads that another process runs, with the same calls as any
 * AbstractUiDownloadsManager. The owner wires sendRequest to the transport, feeds incoming
 * messages to processResponse() and calls onConnected() when a connection is up. The getters
 * return cached values and never wait for the engine, so they hold defaults until the first
 * messages arrive.
 */
#pragma once

#include <QList>
#include <QSharedPointer>
#include <QStringList>

#include "manager/abstractuidownloadsmanager.h"

class AbstractDownloadsInfosKeeper;

// The downloads manager of a user interface whose engine runs in another
// process: each command is one "uiDownloadsManager" request, each event a
// signal. It keeps the engine's pending file-exists questions as the last
// handshake listed them, and opens files here when the engine shares this
// machine's files.
class RemoteUiDownloadsManager : public AbstractUiDownloadsManager
{
    Q_OBJECT
public:
    RemoteUiDownloadsManager(bool localBackend, QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                             QObject* parent = nullptr);

    // Valid indices for pendingFileExistsActionRequiredItem() run from 0 to one below this count,
    // until the next message or answer changes the list.
    int pendingFileExistsActionRequiredCount() const override { return int(m_pending.size()); }
    AbstractUiDownloadFileExistsActionRequest* pendingFileExistsActionRequiredItem(int index) const override;

    void startDownload(qlonglong id, bool forceAllowPostFinishedTasks) override;
    void stopDownload(qlonglong id, bool forceDisablePostFinishedTasks) override;
    void restartDownload(qlonglong id) override;
    void finalizeDownload(qlonglong id) override;
    void startAllDownloads() override;
    void stopAllDownloads(bool skipDownloadsWithNoResumeSupport) override;
    void startAllDownloadsWithPostFinishedTasks() override;
    void stopAllDownloadsWithPostFinishedTasks() override;
    void checkIfRemoteResourceChanged(qlonglong id) override;
    void openDownloadFolder(qlonglong id, int fileIndex) override;
    void openDownload(qlonglong id, int fileIndex) override;
    void removeDownloads(QVariantList ids, bool removeFiles, bool moveFilesToTrash) override;
    void convertFilesToMp3(QVariantList ids, QList<int> filesIndices, QString destinationDir, int minBitrate,
                           int maxBitrate) override;
    void convertFilesToMp4(QVariantList ids, QList<int> filesIndices, QString destinationDir) override;
    void abortConvertFiles(QVariantList ids) override;
    void performVirusCheck(QVariantList ids) override;
    void doCustomCommand(QVariantList ids, QVariant command, QVariant data) override;
    void fileExistsAction(qlonglong downloadId, int fileIndex,
                          AbstractDownloadsUi::DownloadFileExistsAction action) override;
    void sumbitConvertFilesExistsReaction(int taskId, QVariantList reaction, bool abort) override;
    void forceCheckForMissingFiles(QVariantList ids) override;

    // False until the engine reports otherwise; autoStartPreventedChanged tells when to read it
    // again.
    bool autoStartPrevented() const override { return m_autoStartPrevented; }
    AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit autoStartPreventerCulprit() const override
    {
        return AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit(m_culprit);
    }
    // False until a handshake has been answered, so trash support looks absent on a fresh
    // connection.
    bool supportsMoveFilesToTrash() const override { return m_supportsMoveFilesToTrash; }

signals:
    void sendRequest(QVariantHash hash);

public slots:
    void processResponse(const QVariantHash& hash);
    void onConnected();

private:
    // Download id and file index together identify a question; files is what the signal passes
    // along. The numbers have no default values, so fill all members when creating one.
    struct Question
    {
        qint64 downloadId;
        int fileIndex;
        QStringList files;
    };

    void send(const QString& reason, QVariantHash keys = {});
    void addQuestion(const Question& question);
    void removeQuestion(qint64 downloadId, int fileIndex);
    void takeHandshakeQuestions(const QVariantList& listed);

    // Decides where openDownload() and openDownloadFolder() do their work; the other commands go
    // to the engine either way.
    bool m_localBackend;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    bool m_supportsMoveFilesToTrash = false;
    bool m_autoStartPrevented = false;
    // Kept as the plain number from the message and cast to the enum when read.
    int m_culprit = AbstractDownloadsUi::AspcUnknown;
    QList<Question> m_pending;
};
