#pragma once

#include <QVariantHash>

#include "files/abstractuifilesops.h"

// The removal of downloads' files on an engine in another process, and its
// path checks. Ready from the engine's "handshake" to the next disconnect.
class RemoteUiFilesOps : public AbstractUiFilesOps
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiFilesOps"); }

    explicit RemoteUiFilesOps(QObject* parent = nullptr);

    bool removingFiles() const override { return m_removingFiles; }
    QChar separator() const override { return m_separator; }
    bool isReady() const { return m_ready; }

public slots:
    void continueRemoveFiles(qlonglong taskId, bool ignoreError, bool ignoreAllErrors) override;
    void abortRemoveFiles(qlonglong taskId) override;
    void checkIfPathExists(QString path) override;
    void processResponse(const QVariantHash& hash);
    void onConnectChanged(bool connected);

signals:
    void sendRequest(QVariantHash hash);
    void readyStateChanged(bool isReady);

private:
    void takeHandshake(const QVariant& separator);

    bool m_removingFiles = false;
    QChar m_separator = QLatin1Char('/');
    bool m_ready = false;
};
