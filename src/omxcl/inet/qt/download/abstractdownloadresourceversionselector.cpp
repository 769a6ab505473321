/*
 * Orders the versions a media resource comes in, thins them out and picks the one that best fits a
 * caller's wishes. Two separate rankings are at work: sort() rearranges m_versions by a fixed
 * order, while preferredVersionIndex() leaves its list alone and ranks by the type, height, format
 * and language asked for. Versions are addressed by their index, so sorting or removing changes
 * what an earlier index means.
 */
#include "abstractdownloadresourceversionselector.h"

#include <QLocale>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

using Version = AbstractDownloadResourceVersionSelector::Version;
using CompositeVersion = AbstractDownloadResourceVersionSelector::CompositeVersion;

// Lower ranks come first. WebM holds rank 2 except for audio, where it falls to 6, behind m4a.
// Formats not named here share the last rank, so later criteria decide between them. The match is
// case-sensitive.
int formatRank(const QString& format, int type)
{
    if (format == QLatin1String("mp4"))
        return 1;
    if (format == QLatin1String("webm") && type != AudioFile)
        return 2;
    if (format == QLatin1String("3gp"))
        return 3;
    if (format == QLatin1String("flv"))
        return 4;
    if (format == QLatin1String("m4a"))
        return 5;
    if (format == QLatin1String("webm"))
        return 6;
    return INT_MAX;
}

// Format outweighs height, so a 360 mp4 video goes before a 1080 webm one. Then come video before
// other types, the greater height, and fewer parts to merge. Equal versions must give false, as
// std::sort needs a strict ordering.
bool comesBefore(const CompositeVersion& a, const CompositeVersion& b)
{
    const auto& da = a.file.details.get();
    const auto& db = b.file.details.get();
    if (da.format != db.format) {
        const int ra = formatRank(da.format, da.type);
        const int rb = formatRank(db.format, db.type);
        if (ra != rb)
            return ra < rb;
    }
    if (da.type != db.type) {
        if (da.type == VideoFile)
            return true;
        if (db.type == VideoFile)
            return false;
    }
    if (da.height != db.height)
        return da.height > db.height;
    if (a.parts.size() != b.parts.size())
        return a.parts.size() < b.parts.size();
    return false;
}

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Preferences
{
    int type;
    int height;
    QString format;
    QString language;
    QLocale locale;
};

// The criteria run from most to least important; where the versions differ in one and either
// matches the wish exactly, that settles it, otherwise the next is asked. With 720 and mp4 wanted,
// a 1080 mp4 thus beats a 700 webm.
bool better(const Version& a, const Version& b, const Preferences& p)
{
    const auto& da = a.file.details.get();
    const auto& db = b.file.details.get();
    if (p.type != UnknownFile && da.type != db.type) {
        if (da.type == p.type)
            return true;
        if (db.type == p.type)
            return false;
    }
    if (p.height != -1 && da.height != db.height) {
        if (da.height == p.height)
            return true;
        if (db.height == p.height)
            return false;
    }
    if (!p.format.isEmpty() && !sameText(da.format, db.format)) {
        if (sameText(da.format, p.format))
            return true;
        if (sameText(db.format, p.format))
            return false;
    }
    if (!p.language.isEmpty() && !sameText(da.language, db.language)) {
        if (sameText(da.language, p.language))
            return true;
        if (sameText(db.language, p.language))
            return false;
        // Without an exact match a shared base language counts, then a shared script: for pt-BR,
        // pt is better than en.
        const QLocale la(da.language);
        const QLocale lb(db.language);
        if (p.locale.language() == la.language() || p.locale.language() == lb.language()) {
            if (la.language() != lb.language())
                return la.language() == p.locale.language();
            if (la.script() != lb.script()
                && (p.locale.script() == la.script() || p.locale.script() == lb.script()))
                return la.script() == p.locale.script();
        }
    }
    if (p.height != -1)
        return std::abs(da.height - p.height) < std::abs(db.height - p.height);
    return false;
}

} // namespace

qint64 AbstractDownloadResourceVersionSelector::CompositeVersion::totalSize() const
{
    if (parts.isEmpty())
        return file.size;
    qint64 total = 0;
    // Parts of 100 and 50 give 150; with one size unknown the sum so far would mislead, so it is
    // dropped.
    for (const auto& part : parts) {
        if (part.file.size == -1)
            return -1;
        total += part.file.size;
    }
    return total;
}

AbstractDownloadResourceVersionSelector::AbstractDownloadResourceVersionSelector(QObject* parent)
    : QObject(parent)
{
}

QList<AbstractDownloadResourceVersionSelector::CompositeVersion>
AbstractDownloadResourceVersionSelector::resourceVersions() const
{
    return m_versions;
}

QDateTime AbstractDownloadResourceVersionSelector::date() const
{
    return m_date;
}

void AbstractDownloadResourceVersionSelector::setSelectedVersion(int index)
{
    if (index == m_selectedVersion || index < 0 || index >= resourceVersions().size())
        return;
    m_selectedVersion = index;
    emit selectedVersionChanged();
}

void AbstractDownloadResourceVersionSelector::sort(bool removeDuplicates)
{
    std::sort(m_versions.begin(), m_versions.end(), comesBefore);
    if (!removeDuplicates)
        return;
    // Going backwards keeps the indexes still to be visited valid after a removal. Of three equal
    // neighbours at 0, 1 and 2, first 2 and then 1 goes.
    for (qsizetype i = m_versions.size() - 1; i >= 1; --i) {
        if (m_versions[i].file.details == m_versions[i - 1].file.details)
            m_versions.removeAt(i);
    }
}

void AbstractDownloadResourceVersionSelector::removeDashVersions()
{
    for (qsizetype i = m_versions.size() - 1; i >= 0; --i) {
        if (m_versions[i].parts.size() == 2)
            m_versions.removeAt(i);
    }
}

bool AbstractDownloadResourceVersionSelector::containsCompositeVersions() const
{
    return std::any_of(m_versions.cbegin(), m_versions.cend(), [](const auto& v) { return !v.parts.isEmpty(); });
}

void AbstractDownloadResourceVersionSelector::updateResourceSize(int versionIndex, int partIndex, qint64 size)
{
    auto& version = m_versions[versionIndex];
    if (partIndex == -1)
        version.file.size = size;
    else
        version.parts[partIndex].file.size = size;
}

int AbstractDownloadResourceVersionSelector::preferredVersionIndex(const QList<CompositeVersion>& versions,
                                                                   int fileType, int height, const QString& format,
                                                                   const QString& language)
{
    if (versions.isEmpty())
        return -1;
    if (fileType == UnknownFile && height == -1 && format.isEmpty() && language.isEmpty())
        return 0;

    Preferences p;
    // A height means nothing for audio, so it is dropped here; otherwise the next statement would
    // turn the request into one for video.
    p.height = fileType == AudioFile ? -1 : height;
    // Asking for a height implies a video.
    p.type = p.height == -1 ? fileType : VideoFile;
    p.format = format;
    p.language = language;
    p.locale = QLocale(language);

    // Indexes are sorted instead of versions, so the front one is still a position in the caller's
    // list. For heights 360, 1080 and 720 with 700 wanted, the result is 2.
    QList<int> order(versions.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return better(versions[a], versions[b], p); });
    return order.first();
}
