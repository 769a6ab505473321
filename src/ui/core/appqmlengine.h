#pragma once

#include <QQmlApplicationEngine>

class QWindow;

// The program's QML engine, with the slots that bring a window to the front.
class AppQmlEngine : public QQmlApplicationEngine
{
    Q_OBJECT
public:
    explicit AppQmlEngine(QObject* parent = nullptr);

    // The first root object when it is a window.
    QWindow* mainWindow() const;

public slots:
    void forceSetWindowForeground(QWindow* window);
    void forceSetMainWindowForeground();
};
