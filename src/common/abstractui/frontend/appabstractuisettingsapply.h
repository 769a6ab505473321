/*
 * Declares the link between the stored sort settings and the downloads model. It shares ownership
 * of both, and reacts to the settings' signals and to the ready state its owner reports.
 */
#pragma once

#include "app/qt/qtstringspairvector.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

class AbstractUiDownloadsModel;
class QtAppAbstractSettingsManager;

// Keeps the downloads list in the sort order the settings hold.
class AppAbstractUiSettingsApply : public QObject
{
    Q_OBJECT

public:
    AppAbstractUiSettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                               QSharedPointer<AbstractUiDownloadsModel> model, bool ready, QObject* parent = nullptr);
    ~AppAbstractUiSettingsApply() override;

public slots:
    void applySettings();
    void onSettingsMgrReadyStateChanged(bool isReady);

private slots:
    void onSettingsAllValuesChanged(QString source);
    void onSettingsValuesChanged(QtStringsPairVector v, QString source);

private:
    // Doesn't look at m_ready itself: callers must check it first. Unusable settings leave the
    // model's sort as it is.
    void applySort();

    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<AbstractUiDownloadsModel> m_model;
    bool m_ready = false;
};
