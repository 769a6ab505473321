/*
 * Sets the contract through which QML reads and edits a tag, whichever way a subclass stores it.
 * The id and the read-only mark live here and never change, while the other values are pure
 * virtual and pair with a change signal that the subclass has to emit, or bindings keep showing
 * the old value.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One tag: built-in tags (negative ids) are read-only, user tags (positive
// ids) can be renamed and recoloured.
class AbstractUiDownloadsTagManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(bool readOnly READ readOnly CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QList<double> downloadsIds READ downloadsIds NOTIFY downloadsIdsChanged)
    Q_PROPERTY(QStringList defaultExtensions READ defaultExtensions WRITE setDefaultExtensions NOTIFY
                   defaultExtensionsChanged)
    Q_PROPERTY(QString defaultDownloadFolder READ defaultDownloadFolder WRITE setDefaultDownloadFolder NOTIFY
                   defaultDownloadFolderChanged)

public:
    AbstractUiDownloadsTagManager(int id, bool readOnly, QObject* parent = nullptr);
    ~AbstractUiDownloadsTagManager() override;

    int id() const { return m_id; }
    // Only reports the mark: no setter here is blocked by it.
    bool readOnly() const { return m_readOnly; }

    virtual QString name() const = 0;
    virtual void setName(QString name) = 0;
    virtual QColor color() const = 0;
    virtual void setColor(QColor color) = 0;
    // Ids are double because JavaScript numbers are; whole numbers stay exact up to 2^53.
    virtual QList<double> downloadsIds() const = 0;
    virtual QStringList defaultExtensions() const = 0;
    virtual void setDefaultExtensions(QStringList extensions) = 0;
    virtual QString defaultDownloadFolder() const = 0;
    virtual void setDefaultDownloadFolder(QString folder) = 0;

signals:
    void nameChanged();
    void colorChanged();
    void downloadsIdsChanged();
    void defaultExtensionsChanged();
    void defaultDownloadFolderChanged();

private:
    // Const, so the CONSTANT properties above can go without a notify signal.
    const int m_id;
    const bool m_readOnly;
};
