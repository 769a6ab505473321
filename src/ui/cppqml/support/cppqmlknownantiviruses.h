#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class QtKnownAntivirusesManager;

// The command-line antivirus scanners the program knows, for the scanner
// choice of the settings (App.knownAntiviruses).
class CppQmlKnownAntiviruses : public QObject
{
    Q_OBJECT
public:
    explicit CppQmlKnownAntiviruses(QSharedPointer<QtKnownAntivirusesManager> manager, QObject* parent = nullptr);

    // In no defined order.
    Q_INVOKABLE QStringList uids() const;
    // Empty for a uid no known scanner has.
    Q_INVOKABLE QString antivirusDisplayName(const QString& uid) const;

private:
    QSharedPointer<QtKnownAntivirusesManager> m_manager;
};
