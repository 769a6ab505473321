/*
 * Maps a numeric browser kind to a fixed lower-case name; kinds 5 and 6 share one, so a name
 * cannot always be turned back into its kind.
 */
#include "qt/js/webbrowsername.h"

QString webBrowserName(int knownWebBrowser)
{
    switch (knownWebBrowser) {
    case 0: return QStringLiteral("ie");
    case 1: return QStringLiteral("firefox");
    case 2: return QStringLiteral("chrome");
    case 3: return QStringLiteral("safari");
    case 4: return QStringLiteral("opera");
    case 5:
    case 6: return QStringLiteral("edge");
    case 7: return QStringLiteral("vivaldi");
    case 8: return QStringLiteral("brave");
    default: return {};
    }
}
