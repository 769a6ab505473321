/*
 * Holds the one opener shared by the process, guarded by s_mutex, and its Linux implementation.
 * Files are revealed by a blocking D-Bus call to the desktop's file manager; folders and other
 * URLs are handed to a detached xdg-open, whose own outcome is not waited for.
 */
#include "qt/misc/qtlinuxfileopener.h"
#include "qt/process/qtuserumaskprocess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
QMutex s_mutex;
QSharedPointer<QtAbstractFileOpener> s_opener;
}

// Creates the default on first use. The returned shared pointer keeps that opener alive for its
// caller even if setInstance() replaces it meanwhile.
QSharedPointer<QtAbstractFileOpener> QtAbstractFileOpener::instance()
{
    QMutexLocker locker(&s_mutex);
    if (!s_opener)
        s_opener = QSharedPointer<QtLinuxFileOpener>::create();
    return s_opener;
}

// A null pointer brings the default back, since the next instance() call creates it again.
void QtAbstractFileOpener::setInstance(QSharedPointer<QtAbstractFileOpener> opener)
{
    QMutexLocker locker(&s_mutex);
    s_opener = std::move(opener);
}

bool QtLinuxFileOpener::showFileInFolder(const QString& filePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    // Blocks the calling thread for up to 5000 ms; an error or a timeout comes back as an error
    // message and so gives false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool QtLinuxFileOpener::openFolder(const QString& folderPath)
{
    return openUrl(QUrl::fromLocalFile(folderPath));
}

// What QDesktopServices does on a desktop without a platform theme, without
// needing the GUI module here.
bool QtLinuxFileOpener::openUrl(const QUrl& url)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty() || !url.isValid())
        return false;
    return QtUserUmaskProcess::startDetached(program, {url.toString(QUrl::FullyEncoded)});
}
