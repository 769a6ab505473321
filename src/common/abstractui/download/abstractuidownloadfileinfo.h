#pragma once

#include "inet/qt/download/abstractdownloadsui.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadPersistentInfoManager;

// One file of a download for QML: its entry's values, followed as the record
// changes; writes go to the download's info changer.
class AbstractUiDownloadFileInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QString suffix READ suffix NOTIFY suffixChanged)
    Q_PROPERTY(AbstractDownloadsUi::DownloadPriority priority READ priority WRITE setPriority NOTIFY priorityChanged)
    Q_PROPERTY(qlonglong size READ size NOTIFY sizeChanged)
    Q_PROPERTY(AbstractDownloadsUi::FileType fileType READ fileType NOTIFY fileTypeChanged)
    Q_PROPERTY(uint flags READ flags NOTIFY flagsChanged)

public:
    AbstractUiDownloadFileInfo(QSharedPointer<AbstractDownloadPersistentInfoManager> manager, int fileIndex,
                               QObject* parent = nullptr);
    ~AbstractUiDownloadFileInfo() override;

    bool finished() const { return m_finished; }
    QString path() const { return m_path; }
    QString suffix() const { return m_suffix; }
    AbstractDownloadsUi::DownloadPriority priority() const
    {
        return static_cast<AbstractDownloadsUi::DownloadPriority>(m_priority);
    }
    qlonglong size() const { return m_size; }
    AbstractDownloadsUi::FileType fileType() const { return static_cast<AbstractDownloadsUi::FileType>(m_fileType); }
    uint flags() const { return m_flags; }

    void setPath(const QString& path);
    void setPriority(AbstractDownloadsUi::DownloadPriority priority);

    // A new map of this file, owned by the caller.
    Q_INVOKABLE QObject* progressMap(int mapSize) const;

    // The text after the last '.' of the file-name part; a dot in a folder's
    // name gives no suffix.
    static QString suffixOf(const QString& path);

signals:
    void finishedChanged();
    void pathChanged();
    void priorityChanged();
    void sizeChanged();
    void suffixChanged();
    void fileTypeChanged();
    void flagsChanged();

private slots:
    void update();

private:
    QSharedPointer<AbstractDownloadPersistentInfoManager> m_manager;
    int m_fileIndex;
    bool m_finished = false;
    QString m_path;
    QString m_suffix;
    int m_priority = AbstractDownloadsUi::DownloadPriorityNormal;
    qint64 m_size = -1;
    int m_fileType = AbstractDownloadsUi::UnknownFile;
    uint m_flags = 0;
};
