#pragma once

#include <QObject>

// The kind of the system's default web browser, in the numbering of the known
// web browsers of the browser integration.
class QtAppSystemDefaultWebBrowserManager : public QObject
{
    Q_OBJECT
public:
    explicit QtAppSystemDefaultWebBrowserManager(QObject* parent = nullptr);
    ~QtAppSystemDefaultWebBrowserManager() override;

    virtual int browser() = 0;

signals:
    void browserChanged();
};
