/*
 * Converts a category, and the category list, between JSON and the structs. On reading, only id
 * and name are required; each optional field stays nullopt when its key is absent and is left out
 * again on writing. isSelected is a local mark and is never read or written here. The list form
 * wraps the categories in a "categories" array.
 */
#include "models/Category.h"

#include "models/JsonReader.h"

#include <QJsonArray>

Category Category::fromJson(const QJsonValue &value)
{
    const JsonReader reader(JsonReader::asObject(value, QStringLiteral("Category")));
    Category category;
    category.id = reader.requiredIdText(QStringLiteral("id"));
    category.name = reader.requiredString(QStringLiteral("name"));
    category.itemCount = reader.optionalInt(QStringLiteral("item_count"));
    category.isShared = reader.optionalBool(QStringLiteral("is_shared"));
    category.allowMemberEdit = reader.optionalBool(QStringLiteral("allow_member_edit"));
    category.isJoined = reader.optionalBool(QStringLiteral("is_joined"));
    category.isCreator = reader.optionalBool(QStringLiteral("is_creator"));
    category.createdAt = reader.optionalString(QStringLiteral("created_at"));
    return category;
}

QJsonObject Category::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    if (itemCount)
        object.insert(QStringLiteral("item_count"), *itemCount);
    // The four optional flags share one loop. Each is written only when it holds a value, so false
    // is written, while an absent flag is not.
    const std::pair<const char *, std::optional<bool>> flags[] = {
        {"is_shared", isShared}, {"allow_member_edit", allowMemberEdit},
        {"is_joined", isJoined}, {"is_creator", isCreator}};
    for (const auto &[key, flag] : flags) {
        if (flag)
            object.insert(QLatin1String(key), *flag);
    }
    if (createdAt)
        object.insert(QStringLiteral("created_at"), *createdAt);
    return object;
}

CategoriesResponse CategoriesResponse::fromJson(const QJsonValue &value)
{
    const JsonReader reader(JsonReader::asObject(value, QStringLiteral("CategoriesResponse")));
    CategoriesResponse response;
    // Elements are appended in order, and the first one that fails to decode throws out of the
    // loop, so no partial list is returned.
    for (const QJsonValue &element : reader.requiredArray(QStringLiteral("categories")))
        response.categories.append(Category::fromJson(element));
    return response;
}

QJsonObject CategoriesResponse::toJson() const
{
    QJsonArray list;
    for (const Category &category : categories)
        list.append(category.toJson());
    return {{QStringLiteral("categories"), list}};
}
