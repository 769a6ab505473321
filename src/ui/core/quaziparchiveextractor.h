#pragma once

#include "app/qt/qtsimplerunningobjectwithresult.h"

#include <QString>

// Unpacks a ZIP archive into a folder, replacing the folder's earlier
// contents only when the whole archive was unpacked. An archive with an
// entry that would land outside the folder is refused before anything is
// written. Runs in its own thread; start and abort from others re-post.
class QuazipArchiveExtractor : public QtSimpleRunningObjectWithResult
{
    Q_OBJECT
public:
    QuazipArchiveExtractor(QString archivePath, QString destinationPath, QObject* parent = nullptr);
    ~QuazipArchiveExtractor() override;

    // The folder the archive is unpacked into first.
    static QString stagingPath(const QString& destinationPath);
    // False for an archive that cannot be listed, or one with an absolute,
    // "..", or link entry, or an entry resolving outside `folder`.
    static bool hasOnlyEntriesInside(const QString& archivePath, const QString& folder);

public slots:
    void start() override;
    void abort() override;

private:
    AbstractError extract();

    QString m_archivePath;
    QString m_destinationPath;
};
