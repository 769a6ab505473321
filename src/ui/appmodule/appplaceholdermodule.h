#pragma once

#include <QString>

#include "app/qt/qtabstractmodule.h"

// Holds the place of a module this program does not build yet: it starts and
// stops at once and holds nothing, so the chain's order and triggers stay.
class AppPlaceholderModule : public QtAbstractModule
{
    Q_OBJECT
public:
    explicit AppPlaceholderModule(QString moduleName, QObject* parent = nullptr);

    QString moduleName() const { return m_moduleName; }

public slots:
    void initialize(bool init) override;

private:
    QString m_moduleName;
};
