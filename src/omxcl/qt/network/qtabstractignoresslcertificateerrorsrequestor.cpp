/*
 * Holds just the construction and destruction of the abstract requestor; subclasses do the asking.
 */
#include "qt/network/qtabstractignoresslcertificateerrorsrequestor.h"

QtAbstractIgnoreSslCertificateErrorsRequestor::QtAbstractIgnoreSslCertificateErrorsRequestor(QObject* parent)
    : QObject(parent)
{
}

QtAbstractIgnoreSslCertificateErrorsRequestor::~QtAbstractIgnoreSslCertificateErrorsRequestor() = default;
