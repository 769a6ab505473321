#pragma once

#include <QSharedPointer>
#include <QStringList>

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadsettings.h"
#include "qtabstractlxipcpart.h"

class AbstractUiDownloadsManager;

// The engine end of "uiDownloadsManager": a peer's commands on existing
// downloads, and the manager's questions and news back. A peer on another
// computer may not open files or folders on this one.
class LxIpcUiDownloadsManagerServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadsManager"); }

    LxIpcUiDownloadsManagerServer(QSharedPointer<AbstractUiDownloadsManager> manager, bool localPeer,
                                  QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    void onFileExistsActionRequired(qint64 downloadId, int fileIndex, QStringList files);
    void onFileExistsActionApplied(qint64 downloadId, int fileIndex, AbstractDownloadFileExistsAction action,
                                   AbstractError error);
    void onAutoStartPreventedChanged();
    void onAutoStartPreventerCulpritChanged();
    void onConvertDestinationFilesExists(int taskId, QStringList files);
    void onConvertTaskFinished(int taskId, QStringList files);
    void onMediaReadyToPlay(qint64 downloadId, int fileIndex);

private:
    void answerHandshake(const QString& reason);
    QVariantHash message(const QString& reason) const;

    QSharedPointer<AbstractUiDownloadsManager> m_manager;
    bool m_localPeer;
};
