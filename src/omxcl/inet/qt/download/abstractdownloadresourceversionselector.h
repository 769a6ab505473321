#pragma once

#include "inet/qt/download/abstractdownloadfileinfo.h"
#include "inet/qt/download/abstractdownloadsourceinfo.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVariant>

// The versions a media resource is offered in and the one chosen.
class AbstractDownloadResourceVersionSelector : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int selectedVersion READ selectedVersion WRITE setSelectedVersion NOTIFY selectedVersionChanged)

public:
    struct Version
    {
        int protocol = 0;
        QVariant initData;
        AbstractDownloadSourceInfo source;
        AbstractDownloadFileDescription file;
    };

    // A version with the separately fetched streams it is merged from.
    struct CompositeVersion : Version
    {
        QList<Version> parts;

        CompositeVersion() = default;
        CompositeVersion(const Version& v) : Version(v) {}

        // -1 as soon as a needed size is not known.
        qint64 totalSize() const;
    };

    explicit AbstractDownloadResourceVersionSelector(QObject* parent = nullptr);

    virtual QList<CompositeVersion> resourceVersions() const;
    virtual QDateTime date() const;

    int selectedVersion() const { return m_selectedVersion; }
    void setSelectedVersion(int index);

    // Order of preference (unstable); with removeDuplicates, of neighbours with
    // equal details only the earlier stays.
    void sort(bool removeDuplicates);
    // Drops the versions made of a separate video and audio stream.
    void removeDashVersions();
    bool containsCompositeVersions() const;

    // The index of the version that fits the preferences best; ties keep list
    // order. -1 for an empty list.
    static int preferredVersionIndex(const QList<CompositeVersion>& versions, int fileType, int height,
                                     const QString& format, const QString& language);

signals:
    void selectedVersionChanged();

protected:
    // For the size query: part index -1 is the version itself.
    void updateResourceSize(int versionIndex, int partIndex, qint64 size);

    QList<CompositeVersion> m_versions;
    QDateTime m_date;

private:
    friend class AbstractDownloadResourceVersionsQuerySizes;

    int m_selectedVersion = -1;
};
