#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "e2epeerprocess.h"

// `python3 -m http.server` serving a folder on a loopback port: whole files
// only (it answers a Range with the whole body), names as the folder holds them.
class E2ePythonHttpServer
{
public:
    static QString missing();

    explicit E2ePythonHttpServer(QString root);

    bool start();
    void stop() { m_process.stop(); }
    QString errorString() const { return m_process.errorString(); }
    quint16 port() const { return m_port; }
    QByteArray url(const QByteArray& path) const;
    // Its request lines ("GET /x HTTP/1.1" 200 -) as it logs them.
    QStringList requestLog() const;

private:
    QString m_root;
    quint16 m_port = 0;
    E2ePeerProcess m_process;
};
