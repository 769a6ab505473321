#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSharedPointer>

class QAbstractFileIconProvider;
class QMimeDatabase;

// The icon of a file's type, by a small type id shared by every file name with
// the same suffix or the same MIME type. Ids last for one run and are never
// stored. Takes no lock: one thread at a time.
class QtFilesAssociatedIcons : public QObject
{
    Q_OBJECT

public:
    // The provider gives the icon when the icon theme has none for the MIME type.
    QtFilesAssociatedIcons(QSharedPointer<QMimeDatabase> mimeDatabase,
                           QSharedPointer<QAbstractFileIconProvider> iconProvider, QObject* parent = nullptr);
    ~QtFilesAssociatedIcons() override;

    // 1 or greater; only the file name counts, the disk is not read.
    int typeId(const QString& path);
    // A null icon for an id not handed out, or a type without an icon.
    QIcon icon(int typeId) const;

private:
    QSharedPointer<QMimeDatabase> m_mimeDatabase;
    QSharedPointer<QAbstractFileIconProvider> m_iconProvider;
    int m_nextTypeId = 1;
    QHash<int, QIcon> m_icons;
    QHash<QString, int> m_idsBySuffix;
    QHash<QString, int> m_idsByMimeType;
};
