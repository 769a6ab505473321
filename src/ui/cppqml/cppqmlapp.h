#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QUrl>

class QWindow;

// The facade object that the QML user interface reaches as App.
class CppQmlApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool useDarkTheme READ useDarkTheme NOTIFY useDarkThemeChanged)
    Q_PROPERTY(QColor titleBarBackgroundColor READ titleBarBackgroundColor NOTIFY titleBarBackgroundColorChanged)
    Q_PROPERTY(QColor titleBarTextColor READ titleBarTextColor NOTIFY titleBarTextColorChanged)
public:
    explicit CppQmlApp(QObject* parent = nullptr);

    bool useDarkTheme() const { return m_useDarkTheme; }
    QColor titleBarBackgroundColor() const { return m_titleBarBackgroundColor; }
    QColor titleBarTextColor() const { return m_titleBarTextColor; }
    void setUseDarkTheme(bool value);
    void setTitleBarColors(const QColor& background, const QColor& text);

    bool isQmlUiLoaded() const { return m_qmlUiLoaded; }
    // The QML user interface has been loaded.
    void setQmlUiLoaded();

signals:
    void urlsDropped(QList<QUrl> urls);
    void disconnectFromRemoteAppRequested();
    void activateRequested();
    void setMainWindowForegroundRequested();
    void forceSetWindowForegroundRequested(QWindow* window);
    void createDownloadRequested();
    void showAboutRequested();
    void checkForUpdatesRequested();
    void showPreferencesRequested();
    void useDarkThemeChanged();
    void titleBarBackgroundColorChanged();
    void titleBarTextColorChanged();

public slots:
    void highlightDownloads(QList<qint64> ids);
    void enableShowDonate(bool enable);

private:
    bool m_useDarkTheme = false;
    QColor m_titleBarBackgroundColor;
    QColor m_titleBarTextColor;
    bool m_qmlUiLoaded = false;
};
