/*
 * Declares an object through which QML reads, writes and watches both clipboard buffers, keeping
 * no copy of the text.
 */
#pragma once

#include <QObject>

class QClipboard;

// The clipboard's text and the selection text as QML properties.
class QtClipboardProxy : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY dataChanged)
    Q_PROPERTY(QString selectionText READ selectionText WRITE setSelectionText NOTIFY selectionChanged)
public:
    explicit QtClipboardProxy(QClipboard* clipboard, QObject* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString selectionText() const;
    void setSelectionText(const QString& text);

signals:
    void dataChanged();
    void selectionChanged();

private:
    // Not owned, and may be null. Otherwise it has to outlive the proxy, as nothing resets this
    // pointer.
    QClipboard* m_clipboard;
};
