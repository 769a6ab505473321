/*
 * Keeps the banner manager in step with the settings from construction until destruction.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>

class QtAppAbstractSettingsManager;
class RemoteBannersManager;

// Switches remote banners on and off by "ShowSpecialOffers".
class BannersSettingsApply : public QObject
{
    Q_OBJECT
public:
    BannersSettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                         QSharedPointer<RemoteBannersManager> banners, QObject* parent = nullptr);
    ~BannersSettingsApply() override;

private slots:
    void applySettings();

private:
    // Both are shared, so they live at least as long as this object; with either one null nothing
    // is applied.
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<RemoteBannersManager> m_banners;
};
