#pragma once

#include <QApplication>
#include <QUrl>

// The Qt application object of a run with a user interface: requests of the
// system to open a file or URL become one signal.
class AppQApplication : public QApplication
{
    Q_OBJECT
public:
    AppQApplication(int& argc, char** argv);

    bool isQuitAllowed() const { return m_quitAllowed; }
    bool event(QEvent* e) override;

signals:
    void activateMainWindowRequested();
    void shutdownRequested();
    void gotUrlToOpen(QUrl url);

public slots:
    void allowQuit();

private:
    bool m_quitAllowed = false;
};
