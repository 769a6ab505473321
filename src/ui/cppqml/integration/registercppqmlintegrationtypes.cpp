#include "registercppqmlintegrationtypes.h"

#include "knownwebbrowsers.h"
#include "qtquickitemhoverhandler.h"

#include <QQmlEngine>

void registerCppQmlIntegrationTypes()
{
    static const bool registered = [] {
        qmlRegisterUncreatableMetaObject(KnownWebBrowsers::staticMetaObject, "org.veltrane.vlt.knownwebbrowsers", 1, 0,
                                         "KnownWebBrowsers", QStringLiteral("Error: only enums"));
        qmlRegisterType<QtQuickItemHoverHandler>("CppControls", 1, 0, "HoverHandler");
        return true;
    }();
    Q_UNUSED(registered);
}
