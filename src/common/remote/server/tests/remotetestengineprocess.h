#pragma once

// The `remote_testengine` process over a test's home: its data, settings and
// modules folder all lie in that home.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

// One text for all records of a keeper, id by id in their key/value forms:
// equal texts, equal records.
inline QByteArray recordsDigest(const AbstractDownloadsInfosKeeper& keeper)
{
    QList<qint64> ids = keeper.ids();
    std::sort(ids.begin(), ids.end());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (qint64 id : ids) {
        hash.addData(QByteArray::number(id) + ':');
        hash.addData(QJsonDocument(QJsonObject::fromVariantHash(toVariantHash(keeper.info(id))))
                         .toJson(QJsonDocument::Compact));
    }
    return QByteArray::number(ids.size()) + ' ' + hash.result().toHex();
}

struct RemoteTestEngineProcess
{
    QProcess process;
    qlonglong records = -1;

    // A private runtime folder for the engine's socket and the local-files
    // module in the home's modules folder, as the engine processes of a test
    // share them.
    static bool prepareHome(const QString& home, const QString& runtime)
    {
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        QDir().mkpath(home + "/modules");
        return QFile::copy(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadslocal.so",
                           home + "/modules/libdownloadslocal.so");
    }

    bool start(const QString& home, const QStringList& args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CACHE_HOME", home + "/cache");
        env.insert("VLT_TEST_ENGINE_MODULES", home + "/modules");
        env.insert("VLT_TEST_ENGINE_LOG", home + "/log");
        m_logFolder = home + "/log";
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QCoreApplication::applicationDirPath() + "/remote_testengine", args);
        if (!process.waitForStarted(5000))
            return false;
        const QByteArray count = waitForLine("serving ", 60000);
        records = count.isNull() ? -1 : count.toLongLong();
        return !count.isNull();
    }

    // The engine's records digest as it is now; null when nothing came.
    QByteArray recordsDigest()
    {
        process.write("records\n");
        return waitForLine("records ", 10000);
    }
    // Starts a download of the URL in the engine without waiting for it.
    void download(const QUrl& url) { process.write("download " + url.toEncoded() + "\n"); }
    // The id of the download added next; -1 when it was dropped or nothing came.
    qint64 waitForAdded(int timeoutMs = 30000)
    {
        QByteArray line;
        do
            line = waitForLine("", timeoutMs);
        while (!line.isNull() && !line.startsWith("downloading ") && !line.startsWith("not added "));
        return line.startsWith("downloading ") ? line.mid(12).toLongLong() : -1;
    }

    // The rest of the first output line with the prefix; null on timeout.
    // Other lines are passed over.
    QByteArray waitForLine(const QByteArray& prefix, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            qsizetype end;
            while ((end = m_output.indexOf('\n')) >= 0) {
                const QByteArray line = m_output.left(end);
                m_output.remove(0, end + 1);
                if (line.startsWith(prefix))
                    return line.mid(prefix.size());
            }
            if (timer.elapsed() > timeoutMs || process.state() != QProcess::Running)
                return {};
            // Events go on: the test's own servers answer while it waits.
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
            m_output += process.readAllStandardOutput();
        }
    }

    // All the engine has logged so far: its log files, then its error output.
    QByteArray log()
    {
        m_errors += process.readAllStandardError();
        QByteArray text;
        QDirIterator it(m_logFolder, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                text += file.readAll();
        }
        return text + m_errors;
    }

private:
    QByteArray m_output;
    QByteArray m_errors;
    QString m_logFolder;
};
