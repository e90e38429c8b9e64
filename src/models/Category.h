#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// A user category. Its name is also the list filter key that selects it.
// Two categories are equal exactly when their ids are equal.
struct Category
{
    QString id;
    QString name;
    std::optional<qint64> itemCount;
    std::optional<bool> isShared;
    std::optional<bool> allowMemberEdit;
    std::optional<bool> isJoined;
    std::optional<bool> isCreator;
    std::optional<QString> createdAt; // kept as text, never parsed
    bool isSelected = false;          // local: the sidebar's selection mark

    static Category fromJson(const QJsonValue &value); // throws DecodingError
    QJsonObject toJson() const;

    friend bool operator==(const Category &a, const Category &b) { return a.id == b.id; }
};

// The object form of the category list: {"categories": [...]}.
struct CategoriesResponse
{
    QList<Category> categories;

    static CategoriesResponse fromJson(const QJsonValue &value); // throws DecodingError
    QJsonObject toJson() const;
};

Q_DECLARE_METATYPE(Category)
