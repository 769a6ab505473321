/*
 * Gives the fuzz targets a temporary folder, input files below it and a Qt application object. The
 * folder is created on first use and shared by the whole process. The application's environment
 * points into it too, and is set before the application object exists.
 */
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

namespace {
void quietMessages(QtMsgType, const QMessageLogContext&, const QString&)
{
}

QTemporaryDir& tempDir()
{
    // Qt replaces XXXXXX with random characters; the folder is removed when this static is
    // destroyed.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vltfuzz-XXXXXX"));
    return dir;
}
} // namespace

void fuzzEnsureApp()
{
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps using argc and argv after construction, so they must live as long as
    // it does.
    static int argc = 1;
    static char name[] = "vltfuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The XDG folders point into the temporary folder: no reader touches the
    // real home.
    qputenv("HOME", tempDir().path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (tempDir().path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (tempDir().path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", (tempDir().path() + QStringLiteral("/none")).toLocal8Bit());
    qInstallMessageHandler(quietMessages);
    new QCoreApplication(argc, argv);
}

QString fuzzTempDir()
{
    return tempDir().path();
}

QString fuzzWriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = tempDir().path() + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

QList<QByteArray> fuzzSplit(const QByteArray& bytes, char separator)
{
    return bytes.split(separator);
}
