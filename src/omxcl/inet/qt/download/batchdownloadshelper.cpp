/*
 * Builds the parent record of a batch and picks folder names for batches. The parent takes its
 * address and title from what the links have in common, and its guid from a hash over them. Folder
 * names come from a counter per base name, filled on first use from the titles of stored batch
 * parents and raised with each name given out. A mutex guards the counters, and existing files and
 * folders are checked as well.
 */
#include "inet/qt/download/batchdownloadshelper.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

const QString BatchDownloadsHelper::ModuleUid = QStringLiteral("downloadsgroup");

BatchDownloadsHelper::BatchDownloadsHelper(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QObject* parent)
    : QObject(parent), m_infosKeeper(std::move(infosKeeper))
{
}

BatchDownloadsHelper::~BatchDownloadsHelper() = default;

// Shortens the first link's address to the prefix shared by all: /v/10.zip and /v/12.zip on one
// host leave /v/1 as the path. Without a usable host the title falls back to "Untitled". An empty
// list gives a default record without a module uid; entries must not be null.
AbstractDownloadPersistentInfo BatchDownloadsHelper::makeBatchParentInfo(
    const QList<QSharedPointer<AbstractDownloadPersistentInfo>>& infos) const
{
    AbstractDownloadPersistentInfo result;
    if (infos.isEmpty())
        return result;
    result.moduleUid = ModuleUid;
    result.createdBy = infos.first()->createdBy;

    QString prefix = infos.first()->webPageOrResourceUrl().toString(QUrl::FullyEncoded);
    for (qsizetype i = 1; i < infos.size() && !prefix.isEmpty(); ++i) {
        const QString text = infos.at(i)->webPageOrResourceUrl().toString(QUrl::FullyEncoded);
        // Cut to the shorter length first, so that the comparison below cannot index past the end
        // of `text`.
        if (prefix.size() > text.size())
            prefix.truncate(text.size());
        qsizetype same = 0;
        while (same < prefix.size() && prefix.at(same) == text.at(same))
            ++same;
        prefix.truncate(same);
    }
    const QUrl common(prefix, QUrl::TolerantMode);
    const QString host = common.host(QUrl::FullyDecoded);
    if (common.isValid() && !host.isEmpty()) {
        result.source.webPageUrl = common;
        result.title = host;
    } else {
        result.title = tr("Untitled");
    }

    // The hash runs over the resource addresses in list order, so the same links in the same order
    // give the same guid.
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (const auto& info : infos)
        md5.addData(info->source.url.toString(QUrl::FullyEncoded).toUtf8());
    result.rarelySet.edit().guid.guidType = 2;
    result.rarelySet.edit().guid.type = 2;
    result.rarelySet.edit().guid.guid = QString::fromLatin1(md5.result().toHex());
    return result;
}

void BatchDownloadsHelper::splitNumberedName(const QString& name, QString& base, int& number)
{
    base = name;
    number = 0;
    if (!name.endsWith(QLatin1Char(')')))
        return;
    const qsizetype open = name.lastIndexOf(QLatin1Char('('));
    // Requires at least one character of base name before the space. In "Show (12)" the bracket is
    // at 5, the digits are "12" and the base is the first 4 characters.
    if (open < 2 || name.at(open - 1) != QLatin1Char(' '))
        return;
    const QString digits = name.mid(open + 1, name.size() - open - 2);
    if (digits.isEmpty())
        return;
    // toInt() would also accept a sign, so "(-3)" or "(+3)" has to be ruled out here.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return;
    }
    bool ok = false;
    const int value = digits.toInt(&ok);
    // Too many digits for an int: not a number this helper handed out.
    if (!ok)
        return;
    base = name.left(open - 1);
    number = value;
}

// Must be called with m_mutex held, as it fills m_nextNumbers. It reads the stored records only
// once; later names are tracked by the counters alone.
void BatchDownloadsHelper::seedNextNumbers()
{
    if (m_seeded)
        return;
    if (m_infosKeeper) {
        const auto refs = m_infosKeeper->infosRefs();
        const auto lock = m_infosKeeper->readLock();
        for (const auto& ref : refs) {
            const AbstractDownloadPersistentInfo* info = ref.info();
            if (!info || info->moduleUid != ModuleUid)
                continue;
            QString base;
            int number = 0;
            splitNumberedName(info->title, base, number);
            int& next = m_nextNumbers[base];
            // The next number is one above the highest seen, in whatever order the records come:
            // "Show" gives 1, "Show (4)" gives 5, and together they give 5.
            next = qMax(next, number + 1);
        }
    }
    m_seeded = true;
}

QString BatchDownloadsHelper::uniqueFolderName(const QString& name, const QString& folder)
{
    if (name.isEmpty() || folder.isEmpty())
        return {};
    const bool folderExists = QFileInfo(folder).isDir();
    QMutexLocker lock(&m_mutex);
    seedNextNumbers();
    // A name not seen before starts at 0, which stands for the bare name. The reference is taken
    // after seeding, since insertions there could move the hash's entries.
    int& next = m_nextNumbers[name];
    int i = next;
    QString candidate;
    // A file of that name blocks the folder as much as a folder does.
    do {
        candidate = i <= 0 ? name : QStringLiteral("%1 (%2)").arg(name).arg(i);
        ++i;
    } while (folderExists && QFileInfo::exists(QDir(folder).filePath(candidate)));
    // Stored even though the folder is not created here, so a second call before its creation gets
    // another name.
    next = i;
    return candidate;
}
