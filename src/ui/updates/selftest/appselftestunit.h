#pragma once

#include <QSharedPointer>
#include <QUrl>

#include "app/qt/qtabstractcomplextestunit.h"

class AbstractDownloadsModulesKeeper;
class AppAbstractUiFrontendModule;
class CommonAppCoreHelper;

// The whole self-test: the runtime pieces, then one download through the user
// interface and its file's digest. The tests are added only in self-test
// mode, whose separate data folder the test settings may change.
class AppSelfTestUnit : public QtAbstractComplexTestUnit
{
    Q_OBJECT
public:
    struct Sources
    {
        QSharedPointer<CommonAppCoreHelper> core;
        QSharedPointer<AbstractDownloadsModulesKeeper> modules;
        QSharedPointer<AppAbstractUiFrontendModule> frontend;
        bool selfTestMode = false;
        QUrl fileUrl;
        QString expectedMd5;
    };

    explicit AppSelfTestUnit(const Sources& sources, bool introvert = false, QObject* parent = nullptr);
    ~AppSelfTestUnit() override;

public slots:
    void start() override;

private:
    void writeTestSettings();
    void runGenericChecks(const std::function<void(const QString&)>& fail) const;

    const Sources m_sources;
};
