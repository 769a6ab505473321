#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/qtconnectionsmap.h"

#include <QBitArray>
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace libtorrent {
struct alert;
struct torrent_handle;
struct torrent_status;
struct info_hash_t;
}
namespace lt = libtorrent;

class QtLtSession;

// One torrent of a download while it is in the session. Calls go to
// libtorrent without waiting; what it answers comes back as signals.
class QtLtTorrent : public QObject
{
    Q_OBJECT
public:
    struct AddParams
    {
        QByteArray torrent;
        QString magnet;
        QByteArray resume;
        QString savePath;
        // libtorrent file index -> path relative to the save folder.
        QMap<int, QString> renames;
        // Per libtorrent file index, 0-7.
        QList<int> priorities;
        QStringList trackers;
        // Fetch the metadata only: nothing is written.
        bool metadataOnly = false;
        bool sequential = false;
        qint64 downloadLimit = 0;
        qint64 uploadLimit = 0;
    };

    struct Status
    {
        bool checking = false;
        bool allocating = false;
        bool finished = false;
        bool hasMetadata = false;
        qint64 payloadDownRate = 0;
        qint64 payloadUpRate = 0;
        qint64 downRate = 0;
        qint64 upRate = 0;
        // Payload uploaded since the torrent was added.
        qint64 uploadedPayload = 0;
        qint64 wanted = 0;
        qint64 wantedDone = 0;
        qint64 checkedBytes = 0;
        qint64 totalSize = 0;
        int peers = 0;
        int seeds = 0;
        int peersTotal = 0;
        int seedsTotal = 0;
        int uploadingPeers = 0;
        double availability = 0;
        int nextAnnounce = 0;
        QBitArray pieces;
        QtConnectionsMap connections;
    };

    explicit QtLtTorrent(QtLtSession* session, QObject* parent = nullptr);
    // Removes a torrent still in the session without waiting.
    ~QtLtTorrent() override;

    bool add(const AddParams& params, AbstractError* error);
    bool isInSession() const;
    // Pauses, saves resume data when asked, removes; ends with removed().
    void remove(bool saveResume);
    void saveResumeData();
    void renameFile(int index, const QString& path);
    void setLimits(qint64 download, qint64 upload);
    void setSequential(bool sequential);
    void setFilePriorities(const QList<int>& priorities);
    // These pieces come before all others, in this order.
    void setPieceDeadlines(const QList<int>& pieces);
    void addTrackers(const QStringList& urls);
    void forceReannounce();
    void forceRecheck();
    // Hands what libtorrent's disk threads still hold to the files; ends with cacheFlushed().
    void flushCache();
    const Status& status() const { return m_status; }
    // (url, status, message) of every tracker.
    QVariantList trackers() const;
    // libtorrent's file offsets and piece size, for progress per file.
    qint64 fileOffset(int index) const;
    qint64 pieceLength() const;
    // The file's time the torrent gives (seconds since 1970), 0 when none.
    qint64 fileTime(int index) const;

    // Called by the session.
    bool owns(const lt::torrent_handle& handle) const;
    bool ownsRemoved(const lt::info_hash_t& hashes) const;
    void handleAlert(lt::alert* alert);
    void handleStatus(const lt::torrent_status& status);
    void forgetSession();

signals:
    void metadataReceived(QByteArray torrent);
    void statusChanged();
    void finished();
    void fileRenamed(int index, QString path);
    void cacheFlushed();
    void failed(AbstractError error);
    void resumeDataSaved(QByteArray data);
    void removed(QByteArray resumeData);

private:
    void removeFromSession();

    struct Private;
    std::unique_ptr<Private> d;
    QPointer<QtLtSession> m_session;
    Status m_status;
    bool m_removing = false;
    // What the log tells of the torrent's connections: the first few made,
    // and the first few attempts that failed.
    int m_connectionsLogged = 0;
    int m_failedAttemptsLogged = 0;
    bool m_saveOnRemove = false;
    QByteArray m_lastResume;
};
