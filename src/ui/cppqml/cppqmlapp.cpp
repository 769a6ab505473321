#include "cppqmlapp.h"

CppQmlApp::CppQmlApp(QObject* parent) : QObject(parent) {}

void CppQmlApp::setUseDarkTheme(bool value)
{
    if (value == m_useDarkTheme)
        return;
    m_useDarkTheme = value;
    emit useDarkThemeChanged();
}

void CppQmlApp::setTitleBarColors(const QColor& background, const QColor& text)
{
    if (background != m_titleBarBackgroundColor) {
        m_titleBarBackgroundColor = background;
        emit titleBarBackgroundColorChanged();
    }
    if (text != m_titleBarTextColor) {
        m_titleBarTextColor = text;
        emit titleBarTextColorChanged();
    }
}

void CppQmlApp::setQmlUiLoaded()
{
    m_qmlUiLoaded = true;
}

void CppQmlApp::highlightDownloads(QList<qint64> ids)
{
    Q_UNUSED(ids);
}

void CppQmlApp::enableShowDonate(bool enable)
{
    Q_UNUSED(enable);
}
