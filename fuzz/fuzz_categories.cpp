// The category list as the service answers it: a bare array of categories or the object form,
// and a single created category.
#include "FuzzJson.h"

#include "models/Category.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto value = FuzzJson::parse(data, size);
    if (!value)
        return 0;
    FuzzJson::tolerateRefusal([&] {
        for (const QJsonValue &element : JsonReader::asArray(*value))
            Category::fromJson(element);
    });
    FuzzJson::tolerateRefusal([&] {
        for (const Category &category : CategoriesResponse::fromJson(*value).categories)
            FuzzInput::require(!category.isSelected);
    });
    FuzzJson::tolerateRefusal([&] {
        const Category category = Category::fromJson(*value);
        FuzzInput::require(Category::fromJson(category.toJson()).name == category.name);
    });
    return 0;
}
