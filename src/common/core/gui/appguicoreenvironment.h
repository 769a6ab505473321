#pragma once

#include "commonappcorehelper.h"

// The core helper's environment of a program with windows: message boxes
// for its questions and the files' icons from the desktop's theme. Members
// already set (a test's dialogs) are kept.
class AppGuiCoreEnvironment
{
public:
    static CommonAppCoreHelper::Environment withWindows(CommonAppCoreHelper::Environment environment = {});
    static CommonAppCoreHelper::FileIcons makeFileIcons(QSharedPointer<QMimeDatabase> mimeDatabase, QSize iconSize,
                                                        QSize previewSize);
};
