/*
 * Fills in the two parts of a core environment that need a GUI, the dialogs and the icon factory,
 * where the caller left them empty. The factory is only stored here; whoever holds the environment
 * calls it later with the MIME database and the two sizes.
 */
#include "appguicoreenvironment.h"

#include <QFileIconProvider>

#include "app/qt/qtqobjectstracker.h"
#include "appqmessageboxdialogs.h"
#include "qt/preview/images/qtfilesassociatedicons.h"
#include "qt/preview/images/qtfilesassociatediconsaspreviews.h"

CommonAppCoreHelper::Environment AppGuiCoreEnvironment::withWindows(CommonAppCoreHelper::Environment environment)
{
    if (!environment.dialogs)
        environment.dialogs = QSharedPointer<AppQMessageBoxDialogs>::create();
    if (!environment.fileIcons)
        environment.fileIcons = &AppGuiCoreEnvironment::makeFileIcons;
    return environment;
}

CommonAppCoreHelper::FileIcons AppGuiCoreEnvironment::makeFileIcons(QSharedPointer<QMimeDatabase> mimeDatabase,
                                                                    QSize iconSize, QSize previewSize)
{
    CommonAppCoreHelper::FileIcons made;
    made.provider = QSharedPointer<QFileIconProvider>::create();
    // The order matters: the icons take the provider made above, and the previews below take these
    // icons.
    made.icons = makeTrackedQObject<QtFilesAssociatedIcons>(std::move(mimeDatabase), made.provider);
    made.asPreviews = makeTrackedQObject<QtFilesAssociatedIconsAsPreviews>(made.icons, iconSize, previewSize);
    return made;
}
