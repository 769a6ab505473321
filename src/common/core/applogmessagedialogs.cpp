/*
 * Returns the caller's default button at once and logs only the question's text; icon, title and
 * button mask are ignored.
 */
#include "applogmessagedialogs.h"

#include "qtapplogstream.h"

AppMessageDialogs::Button AppLogMessageDialogs::ask(Icon, const QString&, const QString& text, int,
                                                     Button defaultButton)
{
    OMX_LOG_DEFAULT << "[AppLogMessageDialogs]: no window; taking the default answer to: " << text;
    return defaultButton;
}
