#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"

#include <QMutex>
#include <QTimer>
#include <QVariantHash>

class QtLtSession;

// The BitTorrent module: magnet links, ".torrent" files and web downloads of
// ".torrent" resources, all in one libtorrent session.
class BtDownloadsModule : public AbstractDownloadModule
{
    Q_OBJECT
public:
    // `state` is the session state a previous run saved; bad bytes are ignored.
    explicit BtDownloadsModule(const QByteArray& state = QByteArray(), QObject* parent = nullptr);
    ~BtDownloadsModule() override;

    QString uniqueId() override;
    bool supportedSource(const AbstractDownload* download) const override;
    bool supportedSource(const QUrl& url) const override;
    QString sourceDescription(const QUrl& url) override;
    bool isPossiblySupportedSource(const AbstractDownload* download) override;
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override;
    QByteArray state() const override;
    QList<ThirdPartyLibInfo> thirdPartyLibsInfos() const override;
    // Safe from any thread.
    QVariant getCustomInfo(const QString& id) const override;

    QtLtSession* session() const { return m_session; }

public slots:
    void setCustomOption(const QString& name, const QVariant& value) override;

protected:
    void initializeSelfBefore(bool init) override;

private:
    // An upload of a remote user interface: a torrent by its type or name.
    bool isTorrentBlob(const QUrl& url) const;
    // The chief's proxy for web requests, with its stored credentials.
    void applyProxy();
    void setCustomInfo(const QString& id, const QVariant& value);

    QByteArray m_savedState;
    QtLtSession* m_session;
    QTimer m_stateTimer;
    mutable QMutex m_infoMutex;
    QVariantHash m_customInfo;
};
