#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"

#include "data/qt/keyvaluekey.h"

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"

#include <QVariantList>
#include <utility>

namespace {

using keyvalue::k;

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
            downloads.append(QVariantHash{{k("info"), toVariantHash(*info)}});
        else
            downloads.append(QVariantHash());
    }
    QVariantHash hash{
        {k("downloads"), downloads},
        {k("selectedDownloads"), selectionToBytes(request.selectedDownloads)},
        {k("flags"), request.flags},
        {k("source"), request.source},
        {k("preferredDownloadType"), request.preferredDownloadType},
    };
    if (request.source == SourceWebBrowser)
        hash.insert(k("sourceWebBrowser"), request.sourceWebBrowser);
    return hash;
}

AbstractNewDownloadsRequest newDownloadsRequestFromVariantHash(QVariantHash hash)
{
    AbstractNewDownloadsRequest request;
    QVariantList downloads = hash.take(k("downloads")).toList();
    request.downloads.reserve(downloads.size());
    for (QVariant& entry : downloads) {
        const QVariantHash info = std::exchange(entry, QVariant()).toHash().value(k("info")).toHash();
        request.downloads.append(
            QSharedPointer<AbstractDownloadPersistentInfo>::create(persistentInfoFromVariantHash(info)));
    }
    request.selectedDownloads = selectionFromVariant(hash.value(k("selectedDownloads")), request.downloads.size());
    request.flags = hash.value(k("flags")).toInt();
    request.source = hash.value(k("source")).toInt();
    if (const auto it = hash.constFind(k("sourceWebBrowser")); it != hash.cend())
        request.sourceWebBrowser = it->toInt();
    request.preferredDownloadType = hash.value(k("preferredDownloadType")).toInt();
    return request;
}
