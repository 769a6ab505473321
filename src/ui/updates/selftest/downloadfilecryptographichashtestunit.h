/*
 * Declares a test that depends on an earlier one: it is given the download test at construction
 * and asks it for the download's id only when started.
 */
#pragma once

#include <QPointer>
#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "app/qt/qtabstracttestunit.h"
#include "inet/qt/download/abstractdownloadsui.h"

class AppAbstractUiFrontendModule;
class DownloadTestUnit;

// Checks the digest of one file of the download test's download.
class DownloadFileCryptographicHashTestUnit : public QtAbstractTestUnit
{
    Q_OBJECT
public:
    DownloadFileCryptographicHashTestUnit(QSharedPointer<AppAbstractUiFrontendModule> frontend,
                                          QSharedPointer<DownloadTestUnit> downloadTest, int fileIndex,
                                          AbstractDownloadsUi::CryptographicHashAlgorithm algorithm,
                                          QString expectedHash, QObject* parent = nullptr);

    QString uid() const override { return QStringLiteral("Cryptographic Hash Test"); }

public slots:
    void start() override;
    void stop() override;

private slots:
    void onFinished(qint64 downloadId, int fileIndex, QString hash, AbstractError error);

private:
    const QSharedPointer<AppAbstractUiFrontendModule> m_frontend;
    // Weak, so this test does not keep the download test alive; if that one is gone, start() logs
    // "Skipped." and ends.
    const QWeakPointer<DownloadTestUnit> m_downloadTest;
    const int m_fileIndex;
    const AbstractDownloadsUi::CryptographicHashAlgorithm m_algorithm;
    const QString m_expectedHash;
    // Copied at start() and matched against each answer; -1 until the first calculation.
    qint64 m_downloadId = -1;
    // True from the request until its answer, which makes later answers for the same file ignored.
    bool m_waiting = false;
    bool m_connected = false;
};
