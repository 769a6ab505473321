#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class AbstractDownloadModule;

// Keeps every module's opaque state by uid, collects changes and writes only
// the changed ones on saveAll. Network thread only.
class AbstractDownloadsModulesStatesSerializer : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsModulesStatesSerializer(QObject* parent = nullptr);
    ~AbstractDownloadsModulesStatesSerializer() override;

    // Empty when none is held.
    QByteArray savedState(const QString& uid) const;
    void watchModule(AbstractDownloadModule* module);
    QSet<QString> changedUids() const { return m_changed; }

public slots:
    void loadAll();
    // A state whose write fails stays changed and is tried again next time.
    void saveAll();
    void onModuleStateChanged();

protected:
    // False when the state could not be stored.
    virtual bool saveState(const QString& uid, const QByteArray& state) = 0;
    virtual QHash<QString, QByteArray> loadAllStates() = 0;

private:
    QHash<QString, QByteArray> m_states;
    QSet<QString> m_changed;
};
