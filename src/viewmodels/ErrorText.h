#pragma once

#include <QString>

#include <exception>

// The one-line description of a caught failure, for log lines and the "Network Error" alert.
namespace ErrorText {

QString describe(const std::exception_ptr &error);

} // namespace ErrorText
