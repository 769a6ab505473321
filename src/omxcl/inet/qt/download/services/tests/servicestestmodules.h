#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulesprovider.h"

#include "testmodulelibrary.h"
#include <QSharedPointer>
#include <QStringList>

// A keeper of the named real module libraries of the build, each loaded once
// for the program; a library that is missing is left out.
inline QSharedPointer<AbstractDownloadsModulesKeeper> servicesTestModulesKeeper(const QStringList& names)
{
    using Entry = AbstractDownloadsModulesProvider* (*)(int);
    auto keeper = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    for (const QString& name : names) {
        const auto entry = reinterpret_cast<Entry>(testModuleLibrary(name).resolve("downloadsModuleEntry"));
        if (AbstractDownloadsModulesProvider* provider = entry ? entry(53) : nullptr)
            keeper->addModule(QSharedPointer<AbstractDownloadModule>(provider->createModule(name, {}, nullptr).release()));
    }
    keeper->onFinishedAddingModules();
    return keeper;
}
