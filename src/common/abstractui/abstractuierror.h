#pragma once

#include "app/qt/qtabstracterror.h"

#include <QSharedPointer>

// The user interface's view of one error: the base's fields and texts, and the
// predicates the pages choose their presentation by.
class AbstractUiError : public QtAbstractError
{
    Q_OBJECT
    Q_PROPERTY(bool hasError READ hasError CONSTANT)
    Q_PROPERTY(bool isUnwantedBehaviorError READ isUnwantedBehaviorError CONSTANT)
    Q_PROPERTY(bool isAdditionalActionsRequiredError READ isAdditionalActionsRequiredError CONSTANT)
    Q_PROPERTY(bool isAddonInstallationRequiredError READ isAddonInstallationRequiredError CONSTANT)

public:
    // Renders with a converter of the application's own.
    explicit AbstractUiError(const AbstractError& error = {}, QObject* parent = nullptr);
    AbstractUiError(const QSharedPointer<QtAbstractErrorToString>& converter, const AbstractError& error,
                    QObject* parent = nullptr);
    ~AbstractUiError() override;

    // The aborted-operation error (GenericError 4) is no error.
    static bool isError(const AbstractError& error);

    bool hasError() const;
    bool isUnwantedBehaviorError() const;
    bool isAdditionalActionsRequiredError() const;
    bool isAddonInstallationRequiredError() const;

    // Without a parent: the caller (QML) owns it; it shares the converter.
    Q_INVOKABLE AbstractUiError* clone() const;

private:
    bool isCodeOf(int code, const char* category) const;

    QSharedPointer<QtAbstractErrorToString> m_converter;
};
