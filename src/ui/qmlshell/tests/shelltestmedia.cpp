/*
 * Builds a half-second sound clip in memory, and takes given bytes through a whole download: a
 * server route, a build through the session, then waits on values evaluated in its main window's
 * QML.
 */
#include "shelltestmedia.h"

#include <QDataStream>
#include <QTest>
#include <QUrl>

#include "shellsession.h"
#include "wwwtestserver.h"

QByteArray shellTestToneWav()
{
    const quint32 rate = 8000;
    const quint32 samples = rate / 2;
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Raw writes keep the tags bare; streaming a char pointer with << would put a length before
    // each.
    out.writeRawData("RIFF", 4);
    // 4000 samples of 2 bytes make 8000 data bytes, so this holds 8036, the file's 8044 less its
    // first 8.
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    // The sign flips every 10 samples, so a period is 20 samples: a 400 Hz square wave.
    for (quint32 i = 0; i < samples; ++i)
        out << qint16((i / 10) % 2 ? 4000 : -4000);
    return wav;
}

qint64 shellTestAddFinishedDownload(ShellSession& session, WwwTestServer& server, const QByteArray& path,
                                    const QByteArray& body, const QByteArray& contentType)
{
    // Captured by value, since the route can be requested after this function returns.
    server.route(path, [body, contentType](const WwwTestServer::Request& request) {
        WwwTestServer::Response response = WwwTestServer::fileResponse(request, body, "\"m1\"");
        // Replaces the type only where the response already has that header; none is added.
        for (auto& header : response.headers)
            if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                header.second = contentType;
        return response;
    });
    const int before = session.eval(QStringLiteral("App.downloads.model.rowCount")).toInt();
    const qint64 request = session.buildDownload(QUrl(QString::fromLatin1(server.url(path))));
    if (request < 0)
        return -1;
    session.addBuiltDownload(request, true);
    // Needs exactly one row more than before the build.
    if (!QTest::qWaitFor([&] { return session.eval(QStringLiteral("App.downloads.model.rowCount")).toInt() == before + 1; },
                         15000))
        return -1;
    const QString finished = QStringLiteral("App.downloads.infos.info(%1).finished").arg(request);
    return QTest::qWaitFor([&] { return session.eval(finished).toBool(); }, 20000) ? request : -1;
}
