#include "inet/qt/download/abstractdownloadmergetaskoptions.h"

namespace {

QString k(const char* key) { return QString::fromLatin1(key); }

} // namespace

QVariantHash AbstractDownloadMergeTaskOptions::toVariantHash() const
{
    return {
        {k("mo"), QVariantHash{{k("options"), mo.options}}},
        {k("dontMergeJustAddNew"), dontMergeJustAddNew},
        {k("restart"), restart},
        {k("start"), start},
    };
}

AbstractDownloadMergeTaskOptions AbstractDownloadMergeTaskOptions::fromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadMergeTaskOptions options;
    options.mo.options = hash.value(k("mo")).toHash().value(k("options")).toStringList();
    options.dontMergeJustAddNew = hash.value(k("dontMergeJustAddNew")).toBool();
    options.restart = hash.value(k("restart")).toBool();
    options.start = hash.value(k("start")).toBool();
    return options;
}

void AbstractDownloadMergeTaskOptions::registerMetaType()
{
    static const int id = qRegisterMetaType<AbstractDownloadMergeTaskOptions>("AbstractDownloadMergeTaskOptions");
    Q_UNUSED(id);
}

namespace {
const int s_registered = (AbstractDownloadMergeTaskOptions::registerMetaType(), 0);
}
