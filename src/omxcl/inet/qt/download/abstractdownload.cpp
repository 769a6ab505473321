/*
 * Supplies defaults for the optional parts of a download, which a deriving class overrides as
 * needed. Options live inside the record's resumeData as a list that is turned into a hash for
 * reading and back for writing, and they steer the default choice of a resource version. The
 * record belongs to the deriving class and is reached through info() and rwInfo(). Held here are,
 * among others, the id, the nesting count behind the files-operation signal and the gate that
 * delays an action until a record is stored.
 */
#include "abstractdownload.h"

#include "inet/qt/download/abstractdownloadoption.h"
#include "inet/qt/download/abstractdownloadresourceversionselector.h"

#include <QThread>

namespace {

// Keys inside resumeData. Options in a record that was filled under another key would no longer be
// found.
const QString s_options = QStringLiteral("options");
const QString s_optionsBackup = QStringLiteral("optionsBackup");

// The comma expression runs the registrations during static initialisation, so these types can
// travel through queued signals by name; the final 0 only gives the constant its value.
const int s_abstractdownloadRegistered = (qRegisterMetaType<AbstractDownloadCommand>("AbstractDownloadCommand"),
                          qRegisterMetaType<CompareDownloadsResult>("CompareDownloadsResult"),
                          qRegisterMetaType<AbstractDownloadType>("AbstractDownloadType"),
                          qRegisterMetaType<AbstractDownloadMergeOptions>("AbstractDownloadMergeOptions"),
                          qRegisterMetaType<AbstractDownloadFileExistsAction>("AbstractDownloadFileExistsAction"),
                          qRegisterMetaType<BitFlagsUpdateMode>("BitFlagsUpdateMode"), 0);

} // namespace

AbstractDownload::AbstractDownload(qint64 id, QObject* parent)
    : AbstractNetworkConsumerWithExtraTasks(parent)
    , m_id(id)
{
}

AbstractDownload::~AbstractDownload() = default;

bool AbstractDownload::supportsWriteOffset() const
{
    return false;
}

QSharedPointer<AbstractDownloadResourceVersionSelector> AbstractDownload::resourceVersionSelector()
{
    return {};
}

bool AbstractDownload::setupBySourceDownload(QSharedPointer<AbstractDownload> source)
{
    source.reset();
    return false;
}

CompareDownloadsResult AbstractDownload::compareDownloads(const AbstractDownloadPersistentInfo& other) const
{
    const auto& a = info().rarelySet->guid;
    const auto& b = other.rarelySet->guid;
    if (a.guid.isEmpty() || b.guid.isEmpty() || a.guidType != b.guidType || a.type != b.type || a.guid != b.guid)
        return CdrDifferent;
    // Both guids are non-empty and agree in text, guidType and type by now. A guidType other than
    // 1 or 2 still counts as different.
    if (a.guidType == 1)
        return CdrSameByGuid;
    if (a.guidType == 2)
        return CdrSameByGuid2;
    return CdrDifferent;
}

bool AbstractDownload::acquireDownloadsMergeOptions(const AbstractDownloadPersistentInfo&,
                                                    AbstractDownloadMergeOptions&, AbstractDownloadMergeOptions&)
{
    return true;
}

bool AbstractDownload::mergeIntoThisDownload(const AbstractDownloadPersistentInfo&, const AbstractDownloadMergeOptions&)
{
    return true;
}

bool AbstractDownload::mergeIntoOtherDownload(AbstractDownloadPersistentInfo&, const AbstractDownloadMergeOptions&)
{
    return true;
}

bool AbstractDownload::isChildDownloadsManagerRequired() const
{
    return false;
}

void AbstractDownload::setChildDownloadsManager(const QSharedPointer<AbstractChildDownloadsManager>&)
{
}

const QList<AbstractItemPreviewSource>& AbstractDownload::previews() const
{
    // The result is a reference, so the empty list has to outlive the call; one static serves all
    // downloads that keep this default.
    static const QList<AbstractItemPreviewSource> empty;
    return empty;
}

QSharedPointer<AbstractNewDownloadsSource> AbstractDownload::newDownloadsSource() const
{
    return {};
}

QHash<quint64, QVariant> AbstractDownload::allOptions() const
{
    // A record without the key yields an invalid QVariant, whose toList() is empty, so no separate
    // check is needed.
    return optionsFromVariantList(info().resumeData.value(s_options).toList());
}

QVariant AbstractDownload::option(quint64 key)
{
    return allOptions().value(key);
}

void AbstractDownload::setOption(quint64 key, const QVariant& value)
{
    // The key is a bit mask: with supportedOptions 6, key 2 passes, while key 3 gives 3 & 6 = 2
    // and is dropped without a word.
    if ((key & info().supportedOptions) != key)
        return;
    // The whole list is rebuilt and stored again, which keeps the other options as they were.
    auto options = allOptions();
    options.insert(key, value);
    rwInfo().resumeData.insert(s_options, optionsToVariantList(options));
}

void AbstractDownload::setAllOptions(AbstractDownloadPersistentInfo& info, const QList<QVariant>& options)
{
    info.resumeData.insert(s_options, options);
}

void AbstractDownload::backupOptions()
{
    auto& data = rwInfo().resumeData;
    // With no options stored this still inserts the backup key, holding an invalid value. A later
    // restore then puts that back and so drops options set in between.
    data.insert(s_optionsBackup, data.value(s_options));
}

void AbstractDownload::restoreOptions(bool removeBackup)
{
    auto& data = rwInfo().resumeData;
    const auto backup = data.constFind(s_optionsBackup);
    if (backup == data.cend())
        return;
    data.insert(s_options, *backup);
    // A backup that is kept can be restored again.
    if (removeBackup)
        data.remove(s_optionsBackup);
}

void AbstractDownload::clearAllOptions()
{
    rwInfo().resumeData.remove(s_options);
}

bool AbstractDownload::isFinalizing() const
{
    return false;
}

AbstractDownloadErrorReportData AbstractDownload::errorReportData() const
{
    return {};
}

bool AbstractDownload::setInitData(const QVariant&)
{
    return false;
}

QMap<QString, QVariant> AbstractDownload::details() const
{
    return {};
}

void AbstractDownload::doCustomCommand(const QVariant&, const QVariant&)
{
}

void AbstractDownload::fileExistsAction(int, AbstractDownloadFileExistsAction)
{
}

AbstractDownloadPersistentInfo& AbstractDownload::rwInfo()
{
    // Casting const away is only defined when info() refers to an object that is not itself const.
    // A deriving class that returns anything else must override this.
    return const_cast<AbstractDownloadPersistentInfo&>(info());
}

void AbstractDownload::chooseDefaultResourceVersion()
{
    chooseDefaultResourceVersion(allOptions());
}

void AbstractDownload::chooseDefaultResourceVersion(const QHash<quint64, QVariant>& options)
{
    // The fallback serves an absent key only. A stored value is used even when it is invalid, so
    // such a height becomes 0, not -1.
    auto value = [&](AbstractDownloadOption::Option key, const QVariant& missing) {
        const auto it = options.constFind(key);
        return it == options.cend() ? missing : *it;
    };
    chooseDefaultResourceVersion(AbstractFileType(value(AbstractDownloadOption::PreferredFileType, 0).toInt()),
                                 value(AbstractDownloadOption::PreferredVideoHeight, -1).toInt(),
                                 value(AbstractDownloadOption::PreferredFileFormat, QString()).toString(),
                                 value(AbstractDownloadOption::PreferredLanguageCode, QString()).toString());
}

void AbstractDownload::chooseDefaultResourceVersion(AbstractFileType fileType, int height, const QString& format,
                                                    const QString& language)
{
    const auto selector = resourceVersionSelector();
    if (!selector)
        return;
    const int index = AbstractDownloadResourceVersionSelector::preferredVersionIndex(
        selector->resourceVersions(), fileType, height, format, language);
    // A negative index leaves the present selection alone.
    if (index >= 0)
        selector->setSelectedVersion(index);
}

QString AbstractDownload::selfOriginatorName() const
{
    // metaObject() is virtual, so the name is that of the deriving class that declares Q_OBJECT:
    // id 7 in a class Foo gives "Foo #7".
    return QStringLiteral("%1 #%2").arg(QString::fromLatin1(metaObject()->className())).arg(m_id);
}

void AbstractDownload::setupChildOriginatorName(AbstractDownloadPersistentInfo& childInfo) const
{
    // Replaces the child's chain, so a repeated call does not lengthen it. If ours is "A #1" and
    // we are "B #2", the child gets both, and a child "C #3" logs under "[A #1][B #2][C #3]: ".
    childInfo.rarelySet.edit().originatorsNamesChain = info().rarelySet->originatorsNamesChain;
    childInfo.rarelySet.edit().originatorsNamesChain.append(selfOriginatorName());
}

QString AbstractDownload::logHeader() const
{
    QString header;
    for (const auto& name : info().rarelySet->originatorsNamesChain)
        header += QLatin1Char('[') + name + QLatin1Char(']');
    return header + QLatin1Char('[') + selfOriginatorName() + QStringLiteral("]: ");
}

void AbstractDownload::setupGenericFieldsBySourceDownload(const AbstractDownloadPersistentInfo& source,
                                                          AbstractDownloadPersistentInfo& target)
{
    // The id and resumeData are not carried over, so the target keeps its own number and options.
    target.uuid = source.uuid;
    target.source = source.source;
    target.destination = source.destination;
    target.createdBy = source.createdBy;
    target.creationTime = source.creationTime;
    target.parentDownloadId = source.parentDownloadId;
    target.existingFileReaction = source.existingFileReaction;
    target.order = source.order;
    target.rarelySet.edit().userAgent = source.rarelySet->userAgent;
    target.webBrowser = source.webBrowser;
}

void AbstractDownload::afterRecordStored(QObject* context, std::function<void()> action)
{
    // Without a gate the action is queued, so it does not run inside this call even when context
    // lives in the calling thread, and it is dropped if context is destroyed first.
    if (m_recordStoredGate)
        m_recordStoredGate(context, std::move(action));
    else
        QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

void AbstractDownload::signalPerformingFilesOperations(bool performing)
{
    // For true, true, false, false the count goes 1, 2, 1, 0, and signals leave only at the first
    // and the last call.
    if (performing) {
        if (++m_filesOpsNesting == 1)
            emit performingFilesOperations(true);
        return;
    }
    // An unmatched false is ignored. Otherwise the count would drop to -1 and the next true would
    // bring it to 0 without being announced.
    if (m_filesOpsNesting == 0)
        return;
    if (--m_filesOpsNesting == 0)
        emit performingFilesOperations(false);
}
