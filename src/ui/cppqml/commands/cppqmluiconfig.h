#pragma once

#include <QObject>
#include <QStringList>

// Texts and switches of this build for the create-download dialog and the
// drop area (App.cfg).
class CppQmlUiConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString cdEnterUrlText READ cdEnterUrlText CONSTANT)
    Q_PROPERTY(bool cdShowOpenFileBtn READ cdShowOpenFileBtn CONSTANT)
    Q_PROPERTY(QStringList cdOpenFileDlgNameFilters READ cdOpenFileDlgNameFilters CONSTANT)
    Q_PROPERTY(QString ddUrlText READ ddUrlText CONSTANT)
public:
    explicit CppQmlUiConfig(QObject* parent = nullptr);

    QString cdEnterUrlText() const;
    bool cdShowOpenFileBtn() const { return true; }
    QStringList cdOpenFileDlgNameFilters() const;
    QString ddUrlText() const;
};
