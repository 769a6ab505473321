#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPair>
#include <QVariantList>

// The human languages with their codes, for choosing the language of
// subtitles or audio (App.knownLanguagesModel).
class KnownLanguagesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        LanguageNameRole = Qt::UserRole + 1,
        LanguageCodeRole,
    };

    explicit KnownLanguagesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QString languageDisplayName(const QString& language) const;
    Q_INVOKABLE QVariantList toQmlModel() const;

private:
    // (name, code)
    QList<QPair<QString, QString>> m_rows;
};
