#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// ZIP packages made entry by entry, so that a test can give them names and
// kinds no well-behaved packer writes.
namespace TestPluginPackages {

struct Entry
{
    QString name;
    QByteArray data;
    bool link = false; // a symbolic link whose target is data
};

// False when QuaZip could not write the archive.
bool writeZip(const QString& path, const QList<Entry>& entries);

// A valid manifest text for the uuid; extra members are JSON text spliced in ("\"a\": 1").
QByteArray manifest(const QString& uuid, const QString& version = QStringLiteral("1.0"),
                    const QByteArray& extraMembers = {});

// A valid package of the uuid with `count` small files under "lib/" beside its manifest.
bool writeManyFilesZip(const QString& path, const QString& uuid, int count);

// The whole folder as a package, entries named relative to it.
bool zipFolder(const QString& path, const QString& folder);

// Every file and folder below folder, relative, sorted; links listed, not followed.
QStringList tree(const QString& folder);

} // namespace TestPluginPackages

Q_DECLARE_METATYPE(TestPluginPackages::Entry)
