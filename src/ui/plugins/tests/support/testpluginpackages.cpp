/*
 * Builds ZIP packages for plug-in tests and lists folders for comparison. writeZip() stores
 * entries exactly as given, writeManyFilesZip() feeds it a manifest(), a script and numbered
 * files, zipFolder() packs a real folder, and tree() shows what lies in one.
 */
#include "testpluginpackages.h"

#include <JlCompress.h>
#include <QDir>
#include <QDirIterator>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace TestPluginPackages {

bool writeZip(const QString& path, const QList<Entry>& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const Entry& entry : entries) {
        // The entry's name goes in unchecked, so a test may pass one that points outside the
        // target folder.
        QuaZipNewInfo info(entry.name);
        // The high half of the external attributes carries the Unix mode.
        info.externalAttr = quint32(entry.link ? 0120777 : 0100644) << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info))
            return false;
        file.write(entry.data);
        file.close();
        // Closing finishes the entry, so an error can still turn up after the write.
        if (file.getZipError() != UNZ_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

QByteArray manifest(const QString& uuid, const QString& version, const QByteArray& extraMembers)
{
    QByteArray text = "{\"uuid\": \"" + uuid.toUtf8() + "\", \"name\": \"Test " + uuid.toUtf8() +
                      "\", \"version\": \"" + version.toUtf8() +
                      "\", \"description\": \"d\", \"mediaParser\": true, \"scripts\": [\"main.js\"]";
    // The comma is added here: extra members of "a": 1 end the text with , "a": 1}.
    if (!extraMembers.isEmpty())
        text += ", " + extraMembers;
    return text + "}";
}

bool writeManyFilesZip(const QString& path, const QString& uuid, int count)
{
    QList<Entry> entries{{QStringLiteral("manifest.json"), manifest(uuid)},
                         {QStringLiteral("main.js"), "var msParser = {};\n"}};
    // A count of 2 adds lib/f0.js and lib/f1.js, four entries in all.
    for (int i = 0; i < count; ++i)
        entries.append({QStringLiteral("lib/f%1.js").arg(i), "// " + QByteArray::number(i) + "\n"});
    return writeZip(path, entries);
}

bool zipFolder(const QString& path, const QString& folder)
{
    return JlCompress::compressDir(path, folder, true, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList tree(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so sorting makes two listings comparable.
    out.sort();
    return out;
}

} // namespace TestPluginPackages
