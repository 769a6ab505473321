#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// One loaded downloads module as the user interface asks it for values.
class AbstractUiDownloadModule : public QObject
{
    Q_OBJECT
public:
    explicit AbstractUiDownloadModule(QObject* parent = nullptr);
    ~AbstractUiDownloadModule() override;

    // True when getCustomInfo(id) can answer now.
    Q_INVOKABLE virtual bool hasCustomInfoValue(QString id) const = 0;
    // Invalid when it can't answer now; customInfoChanged(id) follows then.
    Q_INVOKABLE virtual QVariant getCustomInfo(QString id) = 0;

signals:
    void customInfoChanged(QString id);
};
