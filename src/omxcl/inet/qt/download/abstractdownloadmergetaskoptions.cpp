#include "inet/qt/download/abstractdownloadmergetaskoptions.h"

namespace {

QString mergeTaskKey(const char* key) { return QString::fromLatin1(key); }

} // namespace

QVariantHash AbstractDownloadMergeTaskOptions::toVariantHash() const
{
    return {
        {mergeTaskKey("mo"), QVariantHash{{mergeTaskKey("options"), mo.options}}},
        {mergeTaskKey("dontMergeJustAddNew"), dontMergeJustAddNew},
        {mergeTaskKey("restart"), restart},
        {mergeTaskKey("start"), start},
    };
}

AbstractDownloadMergeTaskOptions AbstractDownloadMergeTaskOptions::fromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadMergeTaskOptions options;
    options.mo.options = hash.value(mergeTaskKey("mo")).toHash().value(mergeTaskKey("options")).toStringList();
    options.dontMergeJustAddNew = hash.value(mergeTaskKey("dontMergeJustAddNew")).toBool();
    options.restart = hash.value(mergeTaskKey("restart")).toBool();
    options.start = hash.value(mergeTaskKey("start")).toBool();
    return options;
}

void AbstractDownloadMergeTaskOptions::registerMetaType()
{
    static const int id = qRegisterMetaType<AbstractDownloadMergeTaskOptions>("AbstractDownloadMergeTaskOptions");
    Q_UNUSED(id);
}

namespace {
const int s_mergeTaskOptionsRegistered = (AbstractDownloadMergeTaskOptions::registerMetaType(), 0);
}
