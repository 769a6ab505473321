/*
 * Turns each change to one download into a message and emits it through sendRequest. The four
 * setters only pack their arguments by key, and send() adds the part name, the reason and the
 * download's id. Nothing is stored or checked here, so a call returns without telling whether the
 * change was accepted.
 */
#include "remotedownloadinfochanger.h"

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"

RemoteDownloadInfoChanger::RemoteDownloadInfoChanger(qint64 downloadId, QObject* parent)
    : AbstractDownloadInfoChanger(parent), m_downloadId(downloadId)
{
}

void RemoteDownloadInfoChanger::changeFlags(quint64 flags, bool setFlags)
{
    send(QStringLiteral("changeFlags"), {{QStringLiteral("enable"), setFlags}, {QStringLiteral("flags"), flags}});
}

void RemoteDownloadInfoChanger::updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum)
{
    send(QStringLiteral("updateWith"), {{QStringLiteral("info"), toVariantHash(info)},
                                        {QStringLiteral("fields"), fields},
                                        {QStringLiteral("fum"), int(fum)}});
}

void RemoteDownloadInfoChanger::setFilePath(int fileIndex, QString path, bool sanitizePath)
{
    send(QStringLiteral("setFilePath"), {{QStringLiteral("fileIndex"), fileIndex},
                                         {QStringLiteral("path"), path},
                                         {QStringLiteral("sanitizePath"), sanitizePath}});
}

void RemoteDownloadInfoChanger::setFilePriority(int fileStartIndex, int fileEndIndex, AbstractDownloadPriority priority)
{
    send(QStringLiteral("setFilePriority"), {{QStringLiteral("fileStartIndex"), fileStartIndex},
                                             {QStringLiteral("fileEndIndex"), fileEndIndex},
                                             {QStringLiteral("priority"), int(priority)}});
}

void RemoteDownloadInfoChanger::processResponse(QVariantHash)
{
}

// Adds the routing keys last, and insert replaces an equal key, so arguments must not be called
// "name", "reason" or "id". For download 7, changeFlags(1, true) leaves as enable true, flags 1,
// id 7 plus the name and reason.
void RemoteDownloadInfoChanger::send(const QString& reason, QVariantHash args)
{
    args.insert(QStringLiteral("name"), QStringLiteral("downloadsInfosChanger"));
    args.insert(QStringLiteral("reason"), reason);
    args.insert(QStringLiteral("id"), m_downloadId);
    emit sendRequest(args);
}
