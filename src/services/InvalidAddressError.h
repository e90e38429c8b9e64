#pragma once

#include <QString>

#include <stdexcept>

// The REST client could not form a valid address from the API base URL setting and a path
// (a malformed or unsafe base URL, or an id that is no usable path segment). Nothing was sent.
class InvalidAddressError final : public std::runtime_error
{
public:
    explicit InvalidAddressError(const QString &description);

    QString description() const { return QString::fromUtf8(what()); }
};
