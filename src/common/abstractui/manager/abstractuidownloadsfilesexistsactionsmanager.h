#pragma once

#include "inet/qt/download/abstractdownloadsui.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class AbstractUiDownloadFileExistsActionRequest;
class AbstractUiDownloadsInfos;
class AbstractUiDownloadsManager;
class AbstractUiError;

// Shows one file-exists question at a time however many downloads ask, turns
// the user's answer into answers to the downloads manager and can remember it
// for the whole download. Main thread.
class AbstractUiDownloadsFilesExistsActionsManager : public QObject
{
    Q_OBJECT

public:
    AbstractUiDownloadsFilesExistsActionsManager(QSharedPointer<AbstractUiDownloadsManager> downloadsManager,
                                                 QSharedPointer<AbstractUiDownloadsInfos> downloadsInfos,
                                                 QObject* parent = nullptr);
    ~AbstractUiDownloadsFilesExistsActionsManager() override;

    // The question shown, or null; valid until the next actionRequired or actionApplied.
    Q_INVOKABLE AbstractUiDownloadFileExistsActionRequest* pendingRequest() const { return m_currentRequest; }

signals:
    void actionRequired(qint64 downloadId, int fileIndex, QStringList files);
    void actionApplied(qint64 downloadId, int fileIndex, AbstractDownloadsUi::DownloadFileExistsAction action,
                       AbstractUiError* error);

public slots:
    void submitAction(qint64 downloadId, int fileIndex, AbstractDownloadsUi::DownloadFileExistsAction action,
                      bool rememberChoiceForThisDownload);

private slots:
    void onFileExistsActionRequired(qint64 downloadId, int fileIndex, QStringList files);
    void onFileExistsActionApplied(qint64 downloadId, int fileIndex,
                                   AbstractDownloadsUi::DownloadFileExistsAction action, AbstractUiError* error);

private:
    struct Question
    {
        int fileIndex;
        QStringList files;
    };

    void showNext(qint64 answeredDownloadId);
    void show(qint64 downloadId, const Question& question);
    void answer(qint64 downloadId, int fileIndex, AbstractDownloadsUi::DownloadFileExistsAction action,
                bool rememberChoiceForThisDownload);
    void answerAll(qint64 downloadId, AbstractDownloadsUi::DownloadFileExistsAction action);

    QSharedPointer<AbstractUiDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractUiDownloadsInfos> m_downloadsInfos;
    QHash<qint64, QList<Question>> m_pending;
    AbstractUiDownloadFileExistsActionRequest* m_currentRequest = nullptr;
    // Inside submitAction: questions that arrive wait for its next question.
    bool m_answering = false;
};
