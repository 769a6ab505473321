#include "app/qt/qtabstractsslcertificateskeeper.h"

QtAbstractSslCertificatesKeeper::QtAbstractSslCertificatesKeeper(QObject* parent) : QObject(parent) {}

QtAbstractSslCertificatesKeeper::~QtAbstractSslCertificatesKeeper() = default;
