#pragma once

#include <QQuickItem>
#include <memory>

class LinuxAppWindowTaskbarProgressUiManager;

// WindowProgress of CppControls: a percentage on the taskbar button of the
// window that holds the item.
class QtQuickWindowProgress : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(int progress READ progress WRITE setProgress NOTIFY progressChanged)
public:
    explicit QtQuickWindowProgress(QQuickItem* parent = nullptr);
    ~QtQuickWindowProgress() override;

    int progress() const { return m_progress; }
    // -1 for no value; more than 100 is shown as 100.
    void setProgress(int progress);

    LinuxAppWindowTaskbarProgressUiManager* taskbarProgressManager() const { return m_manager.get(); }

signals:
    void progressChanged();

public:
    Q_INVOKABLE void updateUiProgress();

private:
    int m_progress = -1;
    std::unique_ptr<LinuxAppWindowTaskbarProgressUiManager> m_manager;
    QMetaObject::Connection m_visibilityConnection;
};
