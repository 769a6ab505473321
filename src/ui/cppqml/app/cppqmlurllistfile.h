#pragma once

#include <QString>
#include <QStringList>

// A file of URLs, one a line, as the user imports it: either all its URLs in
// file order or the one message that says why none are taken.
struct CppQmlUrlListFile
{
    QStringList urls;
    QString error;

    static CppQmlUrlListFile read(const QString& path);
    static CppQmlUrlListFile parse(const QByteArray& bytes);
};
