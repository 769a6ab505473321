#pragma once

#include "app/qt/qtsimplerunningobjectwithresult.h"

#include <QString>

// Unpacks a ZIP archive into a folder, replacing the folder's earlier
// contents only when the whole archive was unpacked. An archive with an
// entry that would land outside the folder is refused before anything is
// written, and so is one that would unpack to more than maxUnpackedSize.
// Runs in its own thread; start and abort from others re-post.
class QuazipArchiveExtractor : public QtSimpleRunningObjectWithResult
{
    Q_OBJECT
public:
    QuazipArchiveExtractor(QString archivePath, QString destinationPath, QObject* parent = nullptr);
    ~QuazipArchiveExtractor() override;

    // The folder the archive is unpacked into first.
    static QString stagingPath(const QString& destinationPath);
    // A runtime's archive unpacking to more than this is refused.
    static constexpr qint64 maxUnpackedSize = 2LL * 1024 * 1024 * 1024;

public slots:
    void start() override;
    void abort() override;

private:
    AbstractError extract();

    QString m_archivePath;
    QString m_destinationPath;
};
