#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "e2epeerprocess.h"

class WwwTestServer;

// One file seeded by aria2c (no DHT, no local peer discovery, no peer
// exchange) in a torrent made by mktorrent that announces to a small loopback
// tracker, which names aria2c as the one peer: a user's torrent from a peer
// the project did not write.
class E2eTorrentSeeder
{
public:
    static QString missing();

    // Seeds `folder`'s `fileName`, which the test has written.
    E2eTorrentSeeder(QString folder, QString fileName);
    ~E2eTorrentSeeder();

    bool start();
    void stop() { m_aria2c.stop(); }
    QString errorString() const { return m_aria2c.errorString(); }

    // The .torrent file mktorrent wrote, and its bytes.
    QString torrentPath() const { return m_aria2c.filePath(m_fileName + QStringLiteral(".torrent")); }
    QByteArray torrent() const;
    // The info dictionary's SHA-1, in lower-case hex.
    QByteArray infoHash() const { return m_infoHash; }
    // xt, dn, tr, and aria2c's address in x.pe: the tracker is not needed to find it.
    QString magnetUri() const;
    quint16 peerPort() const { return m_port; }
    // How often anything announced to the tracker.
    int announces() const;
    QStringList log() const;

private:
    QString m_folder;
    QString m_fileName;
    std::unique_ptr<WwwTestServer> m_tracker;
    QList<int> m_peers;
    QByteArray m_infoHash;
    quint16 m_port = 0;
    E2ePeerProcess m_aria2c;
};

// The SHA-1 of a .torrent's info dictionary (lower-case hex); empty when the
// bytes are no bencoded dictionary with one.
QByteArray e2eTorrentInfoHash(const QByteArray& torrent);
