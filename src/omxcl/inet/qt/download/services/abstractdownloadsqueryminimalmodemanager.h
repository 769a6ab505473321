#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractFinalDownloadBuilder;
class QtToggleSwitchObject;

// Keeps the final builder's information queries minimal while the switch is on
// (on a network the engine may not use freely).
class AbstractDownloadsQueryMinimalModeManager : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsQueryMinimalModeManager(QSharedPointer<QtToggleSwitchObject> modeSwitch,
                                             QSharedPointer<AbstractFinalDownloadBuilder> builder,
                                             QObject* parent = nullptr);
    ~AbstractDownloadsQueryMinimalModeManager() override;

protected slots:
    void applySwitch();

private:
    QSharedPointer<QtToggleSwitchObject> m_switch;
    QSharedPointer<AbstractFinalDownloadBuilder> m_builder;
};
