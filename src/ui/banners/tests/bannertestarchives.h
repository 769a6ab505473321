#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// ZIP archives made in memory, as a banner's author would pack them, and
// some as no author should.
struct BannerTestEntry
{
    QString name;
    QByteArray bytes;
    bool link = false;
};

QByteArray bannerTestZip(const QList<BannerTestEntry>& entries);

// A banner that passes the code check: main.qml, a script and a picture.
QByteArray bannerTestGoodZip(const QByteArray& marker = "good");
