/*
 * Scripts one update offer as two routes of the base server, a JSON check reply and the installer
 * bytes, and sorts the base's request log by path afterwards. offer() comes first: it stores the
 * installer path that installerRequests() compares with.
 */
#include "updateservicefake.h"

#include <QJsonDocument>
#include <QJsonObject>

UpdateServiceFake::UpdateServiceFake(QObject* parent) : WwwTestServer(true, parent) {}

void UpdateServiceFake::offer(const QString& version, const QByteArray& installer, const QString& installParameters,
                              const QByteArray& installerName)
{
    m_installerPath = "/files/" + installerName;
    QByteArray reply;
    // Without a version the reply stays empty, yet the route still answers 200.
    if (!version.isEmpty()) {
        QJsonObject o{{"version", version},
                      {"downloadURL", QString::fromLatin1(url(m_installerPath))},
                      {"installParameters", installParameters}};
        reply = QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
    route("/vlt6/checkupdate/", [reply](const Request&) {
        Response r;
        r.headers = {{"Content-Type", "application/json"}};
        r.body = reply;
        return r;
    });
    serveFile(m_installerPath, installer);
}

QString UpdateServiceFake::checkUrl() const
{
    return QString::fromLatin1(url("/vlt6/checkupdate/?v=1"));
}

QList<WwwTestServer::Request> UpdateServiceFake::checks() const
{
    QList<Request> result;
    for (const Request& r : requests()) {
        // Logged paths keep their query, such as "?v=1" from checkUrl(), so only the beginning is
        // compared.
        if (r.path.startsWith("/vlt6/checkupdate/"))
            result << r;
    }
    return result;
}

QList<WwwTestServer::Request> UpdateServiceFake::installerRequests() const
{
    QList<Request> result;
    for (const Request& r : requests()) {
        if (r.path == m_installerPath)
            result << r;
    }
    return result;
}
