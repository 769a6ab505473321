#pragma once

#include <QSharedPointer>

#include "app/qt/qtcloneableobject.h"

class QtAppAbstractSettingsManager;

// The application as every downloads module sees it: the settings they may
// read, by property name from any thread.
class DownloadsModulesApp : public QtCloneableObject
{
    Q_OBJECT
    Q_PROPERTY(bool pluginsAllowWbCookies READ pluginsAllowWbCookies NOTIFY pluginsAllowWbCookiesChanged)
    // How long one plug-in script call may hold the engine's thread; 0: the engine's own bound.
    Q_PROPERTY(int pluginsCallBoundMs READ pluginsCallBoundMs CONSTANT)
    // How long the engine's thread waits for a plug-in's answer to a question; 0: the engine's own.
    Q_PROPERTY(int pluginsAnswerWaitMs READ pluginsAnswerWaitMs CONSTANT)
public:
    explicit DownloadsModulesApp(QSharedPointer<QtAppAbstractSettingsManager> settings, int pluginsCallBoundMs = 0,
                                 int pluginsAnswerWaitMs = 0, QObject* parent = nullptr);
    ~DownloadsModulesApp() override;

    QtCloneableObject* clone() const override;

    bool pluginsAllowWbCookies() const;
    int pluginsCallBoundMs() const { return m_pluginsCallBoundMs; }
    int pluginsAnswerWaitMs() const { return m_pluginsAnswerWaitMs; }

signals:
    void settingsChanged();
    void pluginsAllowWbCookiesChanged();

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    const int m_pluginsCallBoundMs;
    const int m_pluginsAnswerWaitMs;
};
