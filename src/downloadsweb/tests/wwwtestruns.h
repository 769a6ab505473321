#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "wwwdownload.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

// What the web module's tests share: data to serve, and runs of a download to their end.

inline QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

inline QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs one command to its running(false).
inline bool run(WwwDownload& d, AbstractDownloadCommand cmd, int timeoutMs = 20000)
{
    bool ended = false;
    auto c = QObject::connect(&d, &WwwDownload::running, [&](bool running) { ended = ended || !running; });
    d.doCommand(cmd);
    QElapsedTimer t;
    t.start();
    while (!ended && t.elapsed() < timeoutMs)
        QTest::qWait(5);
    QObject::disconnect(c);
    return ended;
}

// Waits while the event loop runs, until the condition holds.
template <class F>
bool waitFor(F condition, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < timeoutMs)
        QTest::qWait(5);
    return condition();
}

// The record the kill helper saved of its download of `url` into `folder`/out, once it counts
// `doneAtLeast` bytes and the helper is killed; a default record when it never does.
inline AbstractDownloadPersistentInfo recordLeftByKill(const QByteArray& url, const QString& folder, qint64 doneAtLeast)
{
    const QString record = folder + QStringLiteral("/record");
    QDir().mkpath(folder + QStringLiteral("/out"));
    QProcess helper;
    helper.start(qEnvironmentVariable("WWW_KILL_HELPER"),
                 {QString::fromLatin1(url), folder + QStringLiteral("/out"), record});
    AbstractDownloadPersistentInfo saved;
    if (!helper.waitForStarted())
        return saved;
    const bool reached = waitFor([&] {
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QDataStream in(&f);
        QVariantHash hash;
        in >> hash;
        saved = persistentInfoFromVariantHash(hash);
        return saved.files.value(0).doneBytes() >= doneAtLeast;
    });
    helper.kill();
    helper.waitForFinished();
    return reached ? saved : AbstractDownloadPersistentInfo();
}
