#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class AbstractUiDownloadsTagManager;
class AbstractUiDownloadsTracker;

// The downloads of one tag, without those whose files are all missing while
// the downloads tracker ignores them.
class AbstractUiDownloadsTagManagerHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<double> downloadsIds READ downloadsIds NOTIFY downloadsIdsChanged)

public:
    AbstractUiDownloadsTagManagerHelper(QPointer<AbstractUiDownloadsTagManager> tag,
                                        QSharedPointer<AbstractUiDownloadsTracker> downloadsTracker,
                                        QObject* parent = nullptr);
    ~AbstractUiDownloadsTagManagerHelper() override;

    QList<double> downloadsIds() const { return m_downloadsIds; }
    AbstractUiDownloadsTagManager* tag() const { return m_tag.data(); }
    // Follows another object of the same tag: a tags manager may replace all
    // its objects on a reset.
    void setTag(AbstractUiDownloadsTagManager* tag);

signals:
    void downloadsIdsChanged();

private slots:
    void update();

private:
    QPointer<AbstractUiDownloadsTagManager> m_tag;
    QSharedPointer<AbstractUiDownloadsTracker> m_downloadsTracker;
    QMetaObject::Connection m_tagConnection;
    QList<double> m_downloadsIds;
};
