/*
 * Declares the part that makes the engine's storage information available over a connection. It
 * pairs each question taken by processLx with a private slot that sends the answer, and adds the
 * storage list, which is sent unasked.
 */
#pragma once

#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"

class AbstractUiStoragesManager;

// The engine end of "uiStoragesManager": the storages on every connect and change, and the questions about a path.
class LxIpcUiStoragesManagerServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiStoragesManager"); }

    explicit LxIpcUiStoragesManagerServer(QSharedPointer<AbstractUiStoragesManager> engine, QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;
private slots:
    void onBytesAvailableResult(QString path, qint64 available);
    void onStoragesChanged();
    void onHasWriteAccessResult(QString path, bool result);
    void onIsValidAbsoluteFilePathResult(QString path, bool result);

private:
    // Returns a new hash each time, so a slot can add its fields without touching another event.
    QVariantHash message(const QString& reason) const
    {
        return {{QStringLiteral("name"), name()}, {QStringLiteral("reason"), reason}};
    }

    // The constructor's connects and the later calls all use this one object, so it must be set
    // from the start and is not replaced.
    QSharedPointer<AbstractUiStoragesManager> m_engine;
};
