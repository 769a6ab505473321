#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class AbstractDownload;
class FileDataAsyncWriter;
class QThread;

// Writes one text file per registered download with what it sent and got:
// its URL, request and response headers, and its body or error. Nothing
// touches the disk while the download runs; the file is written when it stops.
// Secrets stay out of the files: no URL user information or query, no cookie
// or authorization header values, and the files are for the user alone.
class AbstractDownloadsNetworkRequestsLogger : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* endline = "\r\n";

    struct DownloadLog
    {
        QDateTime registrationTime;
        qint64 connectionId = 0;
        bool requestLogged = false;
        bool responseLogged = false;
        QSharedPointer<FileDataAsyncWriter> writer;
        bool fileOpened = false;
    };

    // The folder must exist.
    AbstractDownloadsNetworkRequestsLogger(const QString& logsFolder, bool removeExistingLogs, QThread* writerThread,
                                           QObject* parent = nullptr);
    ~AbstractDownloadsNetworkRequestsLogger() override;

    // Before the download starts; a running or registered download is left alone.
    void registerDownload(const AbstractDownload* download);

    // The forms written to the files.
    static QString urlForLog(const QUrl& url);
    static QString headerForLog(const QString& line);
    static QString requestLineForLog(const QString& line);

private slots:
    void onDownloadRunning(bool isRunning);
    void onDownloadSendingRequestHeaders(qlonglong connectionId, QStringList headers);
    void onDownloadGotResponseHeaders(qlonglong connectionId, QStringList headers);
    void onDownloadDestroyed(QObject* d);

private:
    bool removeExistingLogFiles();
    bool makeSureLogFileOpened(const AbstractDownload* download);
    void closeDownloadLogAndUnregister(const QObject* download);
    const AbstractDownload* senderDownload() const;
    static QByteArray section(const char* title, const QStringList& lines);

    QString m_logsFolder;
    QThread* m_writerThread = nullptr;
    int m_fileCounter = 0;
    QHash<const QObject*, DownloadLog> m_logs;
};
