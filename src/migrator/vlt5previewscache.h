#pragma once

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QObject>
#include <QSize>

// The previous version's preview images ("ID_SIZECLASS_N*.png"), read into
// memory: size class 32 is small, any other large. Reads only.
class Vlt5PreviewsCache : public QObject
{
    Q_OBJECT
public:
    struct PreviewEntry
    {
        QByteArray data;
        QSize size;
    };
    // Larger files are skipped unread.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    explicit Vlt5PreviewsCache(const QDir& previewsFolder, QObject* parent = nullptr);

    void loadAll();

    const QHash<qint32, PreviewEntry>& smallPreviews() const { return m_smallPreviews; }
    const QHash<qint32, PreviewEntry>& largePreviews() const { return m_largePreviews; }

    // The bytes of a regular file of at most MaxFileSize; empty otherwise.
    // Opened without waiting, so a FIFO or device never blocks.
    static QByteArray readRegularFile(const QString& path);

private:
    QDir m_previewsFolder;
    QHash<qint32, PreviewEntry> m_smallPreviews;
    QHash<qint32, PreviewEntry> m_largePreviews;
};
