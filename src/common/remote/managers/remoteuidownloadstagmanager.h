#pragma once

#include <QVariantHash>

#include "tags/abstractuidownloadstagmanager.h"

// One tag of an engine in another process. Setters only ask the engine: the
// values change when its events arrive.
class RemoteUiDownloadsTagManager : public AbstractUiDownloadsTagManager
{
    Q_OBJECT
public:
    RemoteUiDownloadsTagManager(int id, bool readOnly, QObject* parent = nullptr);

    QString name() const override { return m_name; }
    void setName(QString name) override;
    // The stored text read again: invalid when it names no colour.
    QColor color() const override { return QColor(m_color); }
    QString colorName() const { return m_color; }
    void setColor(QColor color) override;
    QList<double> downloadsIds() const override { return m_downloadsIds; }
    QStringList defaultExtensions() const override { return m_defaultExtensions; }
    void setDefaultExtensions(QStringList extensions) override;
    QString defaultDownloadFolder() const override { return m_defaultDownloadFolder; }
    void setDefaultDownloadFolder(QString folder) override;

    // The engine's values; each emits its change signal only for a new value.
    void takeTag(const QVariant& tag);
    void takeDetails(const QVariant& details);
    void takeDownloadsIds(const QList<double>& ids);

signals:
    void sendRequestToServer(QVariantHash hash);

private:
    void send(const QString& reason, const char* key, const QVariant& value);

    QString m_name;
    QString m_color;
    QStringList m_defaultExtensions;
    QString m_defaultDownloadFolder;
    QList<double> m_downloadsIds;
};
