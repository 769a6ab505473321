#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulesprovider.h"

#include <QHash>
#include <QLibrary>
#include <QSharedPointer>
#include <QStringList>

// A keeper of the named real module libraries of the build, each loaded once
// for the program; a library that is missing is left out.
inline QSharedPointer<AbstractDownloadsModulesKeeper> servicesTestModulesKeeper(const QStringList& names)
{
    using Entry = AbstractDownloadsModulesProvider* (*)(int);
    static QHash<QString, QLibrary*> libraries;
    auto keeper = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    for (const QString& name : names) {
        QLibrary*& library = libraries[name];
        if (!library)
            library = new QLibrary(qEnvironmentVariable("VLT_BIN_DIR") + "/lib" + name + ".so");
        const auto entry = reinterpret_cast<Entry>(library->resolve("downloadsModuleEntry"));
        if (AbstractDownloadsModulesProvider* provider = entry ? entry(53) : nullptr)
            keeper->addModule(QSharedPointer<AbstractDownloadModule>(provider->createModule(name, {}, nullptr).release()));
    }
    keeper->onFinishedAddingModules();
    return keeper;
}
