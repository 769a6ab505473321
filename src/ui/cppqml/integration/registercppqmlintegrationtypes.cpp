/*
 * Registers the browser enums and the hover item with QML. Each function keeps its result in a
 * local static, whose initialiser runs once even under concurrent calls, so calling again does
 * nothing.
 */
#include "registercppqmlintegrationtypes.h"

#include "knownwebbrowsers.h"
#include "qtquickitemhoverhandler.h"

#include <QQmlEngine>

void registerKnownWebBrowsersForQml()
{
    static const int id = qmlRegisterUncreatableMetaObject(KnownWebBrowsers::staticMetaObject,
                                                           "org.veltrane.vlt.knownwebbrowsers", 1, 0,
                                                           "KnownWebBrowsers", QStringLiteral("Error: only enums"));
    Q_UNUSED(id);
}

void registerCppQmlIntegrationTypes()
{
    static const int id = qmlRegisterType<QtQuickItemHoverHandler>("CppControls", 1, 0, "HoverHandler");
    Q_UNUSED(id);
}
