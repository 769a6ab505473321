#pragma once

#include <QList>
#include <QString>
#include <utility>

// Folder macros of a portable installation: a stored path names the folder by
// its macro so that it still points to the right place when the installation
// is moved. Paths are compared case-sensitively, with "/" separators.
class PortablePathsMapper
{
public:
    using Mapping = std::pair<QString, QString>; // absolute folder, macro

    // The system's download folder ("sysdownloadloc"), the program's folder
    // ("appdir") and the root of the volume that holds it ("appdiskroot").
    explicit PortablePathsMapper(bool enabled);
    PortablePathsMapper(bool enabled, const QList<Mapping>& mappings);

    bool isEnabled() const { return m_enabled; }
    const QList<Mapping>& mappings() const { return m_mappings; }

    // Unchanged unless enabled; the first folder that the path lies in wins.
    QString mapToPortable(const QString& path) const;
    // Always expands a leading macro, so that stored forms read back anywhere.
    QString mapFromPortable(const QString& path) const;

private:
    // Drops one trailing "/"; an empty folder (or the file-system root) maps nothing.
    void addMapping(QString folder, const QString& macro);
    static bool startsWithWhole(const QString& path, const QString& prefix);

    bool m_enabled;
    QList<Mapping> m_mappings;
};
