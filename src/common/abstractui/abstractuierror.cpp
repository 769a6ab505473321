/*
 * Classifies a wrapped error by comparing its code and category as a pair. The converter is held
 * by shared pointer: one is made here when the caller gives none, and clones reuse it.
 */
#include "abstractuierror.h"

#include "appabstracterrortostring.h"
#include "app/qt/qtqobjectstracker.h"

namespace {

QSharedPointer<QtAbstractErrorToString> makeAppErrorConverter()
{
    // The converter gets no QObject parent, so the shared pointer alone decides when it is
    // deleted.
    return QSharedPointer<QtAbstractErrorToString>(trackQObject(new AppAbstractErrorToString(nullptr)));
}

} // namespace

AbstractUiError::AbstractUiError(const AbstractError& error, QObject* parent)
    : AbstractUiError(makeAppErrorConverter(), error, parent)
{
}

AbstractUiError::AbstractUiError(const QSharedPointer<QtAbstractErrorToString>& converter,
                                 const AbstractError& error, QObject* parent)
    : QtAbstractError(converter, error, parent), m_converter(converter)
{
}

AbstractUiError::~AbstractUiError() = default;

bool AbstractUiError::isError(const AbstractError& error)
{
    // Code 0 is no error in any category, while code 4 is exempt only in GenericError: code 4 of
    // UrlChecker still counts.
    return error.code != 0 && !(error.code == 4 && error.category == "GenericError");
}

bool AbstractUiError::hasError() const
{
    return isError(error());
}

bool AbstractUiError::isCodeOf(int code, const char* category) const
{
    return error().code == code && error().category == category;
}

bool AbstractUiError::isUnwantedBehaviorError() const
{
    return isCodeOf(5, "AbstractDownloadError");
}

bool AbstractUiError::isAdditionalActionsRequiredError() const
{
    return isCodeOf(7, "AbstractDownloadError");
}

bool AbstractUiError::isAddonInstallationRequiredError() const
{
    return isCodeOf(2, "UrlChecker");
}

AbstractUiError* AbstractUiError::clone() const
{
    return new AbstractUiError(m_converter, error(), nullptr);
}
