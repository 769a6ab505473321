#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"

#include <QVariantList>

namespace {

QString requestKey(const char* key) { return QString::fromLatin1(key); }

constexpr int SourceWebBrowser = 1;

QByteArray selectionToBytes(const QBitArray& selection)
{
    QByteArray bytes(selection.size(), '\0');
    for (qsizetype i = 0; i < selection.size(); ++i)
        bytes[i] = selection.testBit(i) ? 1 : 0;
    return bytes;
}

QBitArray selectionFromVariant(const QVariant& value, qsizetype entries)
{
    QBitArray selection;
    if (value.metaType().id() == QMetaType::QBitArray) {
        selection = value.toBitArray();
    } else if (value.metaType().id() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        selection.resize(bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i)
            selection.setBit(i, bytes[i] != 0);
    }
    const qsizetype known = selection.size();
    if (known < entries) {
        selection.resize(entries);
        selection.fill(true, known, entries);
    }
    return selection;
}

} // namespace

QVariantHash toVariantHash(const AbstractNewDownloadsRequest& request)
{
    QVariantList downloads;
    for (const auto& info : request.downloads) {
        if (info)
            downloads.append(QVariantHash{{requestKey("info"), toVariantHash(*info)}});
        else
            downloads.append(QVariantHash());
    }
    QVariantHash hash{
        {requestKey("downloads"), downloads},
        {requestKey("selectedDownloads"), selectionToBytes(request.selectedDownloads)},
        {requestKey("flags"), request.flags},
        {requestKey("source"), request.source},
        {requestKey("preferredDownloadType"), request.preferredDownloadType},
    };
    if (request.source == SourceWebBrowser)
        hash.insert(requestKey("sourceWebBrowser"), request.sourceWebBrowser);
    return hash;
}

AbstractNewDownloadsRequest newDownloadsRequestFromVariantHash(const QVariantHash& hash)
{
    AbstractNewDownloadsRequest request;
    const QVariantList downloads = hash.value(requestKey("downloads")).toList();
    for (const QVariant& entry : downloads) {
        const QVariantHash info = entry.toHash().value(requestKey("info")).toHash();
        request.downloads.append(
            QSharedPointer<AbstractDownloadPersistentInfo>::create(persistentInfoFromVariantHash(info)));
    }
    request.selectedDownloads = selectionFromVariant(hash.value(requestKey("selectedDownloads")), request.downloads.size());
    request.flags = hash.value(requestKey("flags")).toInt();
    request.source = hash.value(requestKey("source")).toInt();
    if (const auto it = hash.constFind(requestKey("sourceWebBrowser")); it != hash.cend())
        request.sourceWebBrowser = it->toInt();
    request.preferredDownloadType = hash.value(requestKey("preferredDownloadType")).toInt();
    return request;
}
