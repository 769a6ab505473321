#pragma once

#include <QStringList>

#include "webbrowserinfo.h"

// A browser known by the names of its programs, looked up on PATH.
class CommonWebBrowserInfo : public WebBrowserInfo
{
public:
    explicit CommonWebBrowserInfo(QStringList exeNames);

    bool isInstalled() const override;
    // The first of the names found on PATH; empty when none is.
    QString executablePath() const;

private:
    QStringList m_exeNames;
};
