/*
 * Translates incoming messages into calls on the engine's changer. The reason selects the call: a
 * new order goes to the changer of all downloads, while the other four reasons first look up the
 * changer of one download by "id". Nothing is sent back, so a request that is dropped leaves no
 * trace for the sender.
 */
#include "lxipcdownloadsinfoschangerserver.h"

#include "idstovariantlist.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"

LxIpcDownloadsInfosChangerServer::LxIpcDownloadsInfosChangerServer(
    QSharedPointer<AbstractDownloadsInfosChanger> changer, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_changer(std::move(changer))
{
}

void LxIpcDownloadsInfosChangerServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("changeOrders")) {
        // Handled before the lookup below, since this request names many downloads in "ids" and
        // has no single "id".
        m_changer->setDownloadsOrder(idsFromVariant(hash.value(QStringLiteral("ids"))),
                                     idsFromVariant(hash.value(QStringLiteral("orders"))));
        return;
    }
    // Lets only the four known reasons through, which is why the last else below can stand for
    // "setFilePriority" without a test. A new reason has to be added here and given its own branch
    // before that else.
    if (reason != QLatin1String("changeFlags") && reason != QLatin1String("updateWith") &&
        reason != QLatin1String("setFilePath") && reason != QLatin1String("setFilePriority"))
        return;
    // A missing "id" reads as 0. Without a changer for the id the request ends here.
    const auto changer = m_changer->downloadInfoChanger(hash.value(QStringLiteral("id")).toLongLong());
    if (!changer)
        return;
    if (reason == QLatin1String("changeFlags")) {
        changer->changeFlags(hash.value(QStringLiteral("flags")).toULongLong(),
                             hash.value(QStringLiteral("enable")).toBool());
    } else if (reason == QLatin1String("updateWith")) {
        // A mode or priority outside the enum is no value of it: such a request is dropped.
        const int fum = hash.value(QStringLiteral("fum")).toInt();
        // Tested as a plain int, before the cast makes it an enum value. Both bounds are accepted,
        // and a missing "fum" is tested as 0.
        if (fum < BfumSet || fum > BfumAdd)
            return;
        changer->updateWith(persistentInfoFromVariantHash(hash.value(QStringLiteral("info")).toHash()),
                            hash.value(QStringLiteral("fields")).toLongLong(), BitFlagsUpdateMode(fum));
    } else if (reason == QLatin1String("setFilePath")) {
        changer->setFilePath(hash.value(QStringLiteral("fileIndex")).toInt(),
                             hash.value(QStringLiteral("path")).toString(),
                             hash.value(QStringLiteral("sanitizePath")).toBool());
    } else {
        const int priority = hash.value(QStringLiteral("priority")).toInt();
        // The same kind of test as for "fum": both bounds pass, and a value one above
        // DownloadPriorityHigh drops the whole request.
        if (priority < DownloadPriorityUnknown || priority > DownloadPriorityHigh)
            return;
        changer->setFilePriority(hash.value(QStringLiteral("fileStartIndex")).toInt(),
                                 hash.value(QStringLiteral("fileEndIndex")).toInt(), AbstractDownloadPriority(priority));
    }
}
