#pragma once

#include "settings/abstractuidownloadmodule.h"

#include <QSet>
#include <QWeakPointer>

class AbstractDownloadModule;

// One loaded downloads module of the engine of this process. A reload binds
// the same object to the new module and re-announces every value read.
class LocalUiDownloadModule : public AbstractUiDownloadModule
{
    Q_OBJECT
public:
    explicit LocalUiDownloadModule(QWeakPointer<AbstractDownloadModule> module, QObject* parent = nullptr);
    ~LocalUiDownloadModule() override;

    // A local module can always be asked.
    bool hasCustomInfoValue(QString id) const override;
    QVariant getCustomInfo(QString id) override;

    void setModule(QWeakPointer<AbstractDownloadModule> module);

private:
    QWeakPointer<AbstractDownloadModule> m_module;
    QSet<QString> m_askedIds;
};
