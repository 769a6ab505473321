#pragma once

#include <QObject>
#include <QSharedPointer>

class AppIntegrationModule;

// The magnet-link and torrent-file associations for QML
// (App.integration.associations).
class CppQmlAppAssociations : public QObject
{
    Q_OBJECT
public:
    explicit CppQmlAppAssociations(QSharedPointer<AppIntegrationModule> module, QObject* parent = nullptr);

    Q_INVOKABLE void enableAssociation(const QString& associationId, bool enable);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE bool isAssociationSupported(const QString& associationId) const;
    Q_INVOKABLE bool isAssociationEnabled(const QString& associationId) const;
    // Ids compare exactly; an unknown id has no text.
    Q_INVOKABLE QString associationDisplayText(const QString& associationId) const;

signals:
    void changed();

private:
    QSharedPointer<AppIntegrationModule> m_module;
};
