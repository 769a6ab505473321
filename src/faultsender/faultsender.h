#pragma once

#include <QDialog>
#include <QPointer>
#include <QUrl>

class QNetworkReply;
class QNetworkRequest;

namespace Ui {
class FaultSender;
}

// The crash dialog: asks what led to the crash, sends the dump with that
// description as a ZIP archive in a multipart POST, or discards it, and may
// start the crashed program again. The dump is deleted whatever the user
// chooses.
class FaultSender : public QDialog
{
    Q_OBJECT
public:
    FaultSender(const QString& dumpPath, const QString& url, const QString& appPath, const QString& appName,
                const QString& appVersion, const QString& appPlatform, const QString& os,
                const QString& faultModule, const QString& crashAddress, const QString& userAgent,
                QWidget* parent = nullptr);
    ~FaultSender() override;

    // Writes the archive beside the dump; empty when it cannot be written.
    QString createReportArchive();
    void writeCrashDumpInfo(QByteArray& out);
    QString archivePath() const { return m_archivePath; }

    static QString archivePathFor(const QString& dumpPath);
    static const QByteArray FixedBoundary;
    // The fixed boundary unless the archive holds it; then it gets random
    // letters until it does not, so the server never sees a cut archive.
    static QByteArray boundaryFor(const QByteArray& archive);
    static QByteArray composeBody(const QByteArray& archive, const QByteArray& boundary);

public slots:
    void reject() override;
    void send();
    void onSendingDone();
    void onSendingFailed();
    void onSendingProgress(qlonglong done, qlonglong total);
    void on_dontSendButton_clicked();
    void on_sendButton_clicked();

private:
    void finishAndQuit();
    void removeArchive();
    void fixSize();
    void setSending(bool sending);

    Ui::FaultSender* m_ui;
    QString m_dumpPath;
    QString m_appPath;
    QString m_appName;
    QString m_appVersion;
    QString m_appPlatform;
    QString m_os;
    QString m_faultModule;
    QString m_crashAddress;
    QNetworkRequest* m_request = nullptr;
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    QString m_archivePath;
    bool m_closed = false;
};
