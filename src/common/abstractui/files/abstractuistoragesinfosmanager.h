#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The source of the machine's storage records. Nothing derives from it here:
// a platform with a list of storages plugs one in.
class AbstractUiStoragesInfosManager : public QObject
{
    Q_OBJECT

public:
    struct Info
    {
        QString label;
        QString path;
        QString unrestrictedPath;
        bool isUnrestrictedPathAppSpecific = false;
        bool isPrimary = false;
        bool isRemovable = false;

        bool operator==(const Info&) const = default;
    };

    explicit AbstractUiStoragesInfosManager(QObject* parent = nullptr);
    ~AbstractUiStoragesInfosManager() override;

    // None here.
    virtual QList<Info> infos() const;

signals:
    void infosChanged();
};
