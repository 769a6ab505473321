#pragma once

#include <QObject>
#include <QStringList>

// The folders the user recently chose as download targets, most recent first.
class AbstractUiRecentFolders : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList list READ list WRITE setList NOTIFY listChanged FINAL)

public:
    explicit AbstractUiRecentFolders(QObject* parent = nullptr);
    ~AbstractUiRecentFolders() override;

    virtual QStringList list() const = 0;
    virtual void setList(QStringList list) = 0;

public slots:
    // Moves or adds the folder to the front.
    virtual void onUserChosenFolder(QString folder) = 0;
    virtual void removeFolder(QString folder) = 0;

signals:
    void listChanged();
};
