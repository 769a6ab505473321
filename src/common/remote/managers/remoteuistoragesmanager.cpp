/*
 * Holds the engine's last storage list and passes path questions to it. A query only emits a
 * request; the answer comes later through processResponse as a signal with its path. The list
 * changes only on a storagesInfos event.
 */
#include "remoteuistoragesmanager.h"

#include <QThread>

#include "files/abstractuistorageinfo.h"
#include "files/abstractuistorageinfokeyvalue.h"

RemoteUiStoragesManager::RemoteUiStoragesManager(QObject* parent) : AbstractUiStoragesManager(parent) {}

AbstractUiStorageInfo* RemoteUiStoragesManager::storageInfo(int index) const
{
    // With three entries the valid indexes are 0 to 2; -1 and 3 give null.
    if (index < 0 || index >= m_infos.size())
        return nullptr;
    // Each call makes a new object without a parent, and no pointer to it is kept here.
    return new AbstractUiStorageInfo(m_infos.at(index));
}

void RemoteUiStoragesManager::send(const QString& reason, const QString& path)
{
    emit sendRequest({{QStringLiteral("name"), name()},
                      {QStringLiteral("reason"), reason},
                      {QStringLiteral("path"), path}});
}

void RemoteUiStoragesManager::queryBytesAvailable(QString path)
{
    send(QStringLiteral("queryBA"), path);
}

void RemoteUiStoragesManager::queryIfHasWriteAccess(QString path)
{
    send(QStringLiteral("queryHWA"), path);
}

void RemoteUiStoragesManager::isValidAbsoluteFilePath(QString path)
{
    send(QStringLiteral("isValidAfp"), path);
}

void RemoteUiStoragesManager::processResponse(const QVariantHash& hash)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processResponse", Qt::QueuedConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    // A missing key gives an invalid variant, which reads as an empty string, 0 or false.
    const auto v = [&hash](const char* key) { return hash.value(QLatin1String(key)); };
    if (reason == QLatin1String("storagesInfos")) {
        auto infos = listFromVariantList(v("infos").toList());
        // Swapped in before the signal, so slots that read the list see the new one.
        m_infos.swap(infos);
        emit storagesChanged();
    } else if (reason == QLatin1String("baResult")) {
        emit bytesAvailableResult(v("path").toString(), v("available").toLongLong());
    } else if (reason == QLatin1String("hwaResult")) {
        emit hasWriteAccessResult(v("path").toString(), v("result").toBool());
    } else if (reason == QLatin1String("isValidAfpResult")) {
        emit isValidAbsoluteFilePathResult(v("path").toString(), v("result").toBool());
    }
}
