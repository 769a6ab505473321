/*
 * Passes text to and from the clipboard and the mouse selection, and forwards the clipboard's
 * change signals. Without a clipboard a read gives an empty string and a write does nothing.
 */
#include "qtclipboardproxy.h"

#include <QClipboard>

QtClipboardProxy::QtClipboardProxy(QClipboard* clipboard, QObject* parent) : QObject(parent), m_clipboard(clipboard)
{
    if (m_clipboard) {
        connect(m_clipboard, &QClipboard::dataChanged, this, &QtClipboardProxy::dataChanged);
        connect(m_clipboard, &QClipboard::selectionChanged, this, &QtClipboardProxy::selectionChanged);
    }
}

QString QtClipboardProxy::text() const
{
    return m_clipboard ? m_clipboard->text(QClipboard::Clipboard) : QString();
}

void QtClipboardProxy::setText(const QString& text)
{
    // No signal is emitted here: QML learns of the new text when the clipboard itself reports
    // dataChanged.
    if (m_clipboard)
        m_clipboard->setText(text, QClipboard::Clipboard);
}

QString QtClipboardProxy::selectionText() const
{
    return m_clipboard ? m_clipboard->text(QClipboard::Selection) : QString();
}

void QtClipboardProxy::setSelectionText(const QString& text)
{
    if (m_clipboard)
        m_clipboard->setText(text, QClipboard::Selection);
}
