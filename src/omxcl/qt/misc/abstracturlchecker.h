#pragma once

#include <QUrl>

#include "app/qt/abstracterror.h"

// Lets the application refuse a URL before a download is created for it.
class AbstractUrlChecker
{
public:
    virtual ~AbstractUrlChecker() = default;
    // Code 0 accepts the URL; any other error refuses it.
    virtual AbstractError check(const QUrl& url, bool flag) = 0;
};
