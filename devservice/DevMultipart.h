#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// A strict reader of "multipart/form-data" bodies for the dev service's upload route. Anything
// it cannot read exactly (no boundary, a missing delimiter, a part without a name) is refused
// as a whole, so the route answers 400 instead of storing half a form.
namespace DevMultipart {

struct Part {
    QByteArray name;
    std::optional<QByteArray> fileName;
    QByteArray contentType; // empty when the part names none
    QByteArray data;
};

// The boundary of a "multipart/form-data; boundary=..." header (quoted or not), or nullopt.
std::optional<QByteArray> boundaryOf(const QByteArray &contentTypeHeader);

// The parts of `body`, in order, or nullopt when the body is malformed.
std::optional<QList<Part>> parse(const QByteArray &body, const QByteArray &boundary);

// The first part called `name`, or nullptr.
const Part *find(const QList<Part> &parts, const QByteArray &name);

} // namespace DevMultipart
