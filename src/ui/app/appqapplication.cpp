/*
 * Turns the system's file-open events into gotUrlToOpen, falling back to the file path when the
 * event has no URL, and leaves other events to QApplication.
 */
#include "appqapplication.h"

#include <QFileOpenEvent>

AppQApplication::AppQApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool AppQApplication::event(QEvent* e)
{
    if (e->type() != QEvent::FileOpen)
        return QApplication::event(e);
    const auto* openEvent = static_cast<QFileOpenEvent*>(e);
    QUrl url = openEvent->url();
    if (url.isEmpty() && !openEvent->file().isEmpty())
        url = QUrl::fromLocalFile(openEvent->file());
    if (!url.isEmpty())
        emit gotUrlToOpen(url);
    return true;
}

void AppQApplication::allowQuit()
{
    m_quitAllowed = true;
}
