#pragma once

#include <QList>
#include "qtabstractmodule.h"

// A module made of ordered sub-modules: started in order, stopped in reverse,
// with self-before and self-after hooks around them.
class QtAbstractComplexModule : public QtAbstractModule
{
    Q_OBJECT
public:
    explicit QtAbstractComplexModule(QObject* parent = nullptr);

public slots:
    void initialize(bool init) override;

protected:
    void addModule(QtAbstractModule* module);
    // A sub-module that started on its own while this module runs: the stop begins with it.
    void addStartedModule(QtAbstractModule* module);
    void removeModule(QtAbstractModule* module);
    void clearModules();
    QtAbstractModule* currentModule() const;
    int currentModuleIndex() const { return m_currentIndex; }

    virtual void initializeSelfBefore(bool init);
    virtual void initializeSelfAfter(bool init);

protected slots:
    virtual void onModuleInitializeRunning(bool running, bool initializing);
    void onInitializeSelfBeforeFinished(bool init);
    void onInitializeSelfAfterFinished(bool init);

private:
    QList<QtAbstractModule*> m_modules;
    int m_currentIndex = 0;
};
