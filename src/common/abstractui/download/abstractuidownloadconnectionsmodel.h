#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadRunTimeInfoManager;
class AbstractParentDownloadsSummInfoSource;

// The hosts a download (or a parent's children) is connected to, with port
// and number of connections, in host order.
class AbstractUiDownloadConnectionsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { HostRole = Qt::UserRole + 1, PortRole, ConnectionCountRole };

    struct ConnectionRow
    {
        QString host;
        int port = 0;
        int connectionCount = 0;

        bool operator==(const ConnectionRow&) const = default;
    };

    AbstractUiDownloadConnectionsModel(QSharedPointer<AbstractDownloadRunTimeInfoManager> runTimeManager,
                                       QSharedPointer<AbstractParentDownloadsSummInfoSource> summaryManager,
                                       QObject* parent = nullptr);
    ~AbstractUiDownloadConnectionsModel() override;

    // Hosts in natural order; equivalent texts ('cdn01', 'cdn1') by plain
    // order, so that two different rows never tie.
    static bool connectionLess(const ConnectionRow& a, const ConnectionRow& b);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private slots:
    void refresh();
    void onParentSummInfoChanged(const QList<qint64>& ids);

private:
    QList<ConnectionRow> sourceRows() const;

    QSharedPointer<AbstractDownloadRunTimeInfoManager> m_runTimeManager;
    QSharedPointer<AbstractParentDownloadsSummInfoSource> m_summaryManager;
    QList<ConnectionRow> m_rows;
};
