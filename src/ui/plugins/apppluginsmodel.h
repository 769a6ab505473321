/*
 * Declares a flat list model whose rows are plain copies of what the two managers report about
 * each plug-in. QML reaches the fields through the role names, while the two properties summarise
 * the list and are recomputed when it is rebuilt. The model shares ownership of both managers, so
 * they stay alive as long as it does.
 */
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSharedPointer>
#include <QUrl>

class AppUiPluginsManager;
class AppUiPluginsAutoUpdateManager;

// The installed plug-ins as the add-ons page lists them, sorted by name.
class AppPluginsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(bool atLeast1PluginSupportsAutoUpdate READ atLeast1PluginSupportsAutoUpdate NOTIFY
                   atLeast1PluginSupportsAutoUpdateChanged)
public:
    enum Role {
        // Starts above Qt::UserRole to keep clear of Qt's own roles. A new role also needs a case
        // in data(), a name in roleNames() and, as a rule, a field in Row filled by buildRow().
        UuidRole = Qt::UserRole + 1,
        NameRole,
        DescriptionRole,
        VersionRole,
        StateRole,
        ErrorRole,
        IconRole,
        SupportsAutoUpdateRole,
        AutoUpdateDisabledRole,
        UpdatingRole,
        UpdateProgressRole,
        MissingComponentIconRole,
    };

    AppPluginsModel(QSharedPointer<AppUiPluginsManager> uiPluginsManager,
                    QSharedPointer<AppUiPluginsAutoUpdateManager> uiAutoUpdateManager, QObject* parent = nullptr);
    ~AppPluginsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool empty() const { return m_rows.isEmpty(); }
    bool atLeast1PluginSupportsAutoUpdate() const { return m_atLeast1PluginSupportsAutoUpdate; }

signals:
    void emptyChanged();
    void atLeast1PluginSupportsAutoUpdateChanged();

private slots:
    // Private slots for the managers' signals; reset() also does the first load from the
    // constructor.
    void reset();
    void onPluginChanged(QString uuid);

private:
    struct Row
    {
        QString uuid;
        QString name;
        QString description;
        QString version;
        QString state;
        QString error;
        QUrl icon;
        QUrl missingComponentIcon;
        bool supportsAutoUpdate = false;
        // This and the next two fields keep their defaults when there is no update manager.
        bool autoUpdateDisabled = false;
        bool updating = false;
        // -1 means there is no figure to show: either no update runs or it has not reported yet.
        // The updating field tells the two apart.
        int updateProgress = -1;
    };

    Row buildRow(const QString& uuid) const;

    QSharedPointer<AppUiPluginsManager> m_uiPluginsManager;
    QSharedPointer<AppUiPluginsAutoUpdateManager> m_uiAutoUpdateManager;
    // Replaced as a whole by reset(), between the begin and end calls that Qt demands; elsewhere
    // single rows are overwritten and the count stays the same.
    QList<Row> m_rows;
    bool m_atLeast1PluginSupportsAutoUpdate = false;
};
