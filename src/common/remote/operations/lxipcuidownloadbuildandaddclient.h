#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteUiDownloadBuildAndAdd;
class RemoteUiNewDownloadsRequestsPreprocessor;

// The user interface's end of "uiDownloadBuildAndAdd": owns the remote
// build-and-add, which lives in the user interface's thread.
class LxIpcUiDownloadBuildAndAddClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    LxIpcUiDownloadBuildAndAddClient(QSharedPointer<RemoteUiNewDownloadsRequestsPreprocessor> preprocessor,
                                     QThread* uiThread, QObject* parent = nullptr);

    QSharedPointer<RemoteUiDownloadBuildAndAdd> buildAndAdd() const { return m_remote; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    QSharedPointer<RemoteUiDownloadBuildAndAdd> m_remote;
};
