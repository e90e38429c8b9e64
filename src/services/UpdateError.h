#pragma once

#include <QString>

#include <exception>

// The installer download's error. It carries no message of its own: where it reaches the user,
// its generic description is shown.
class UpdateError final : public std::exception
{
public:
    enum class Code {
        invalidURL,     // the download address is not a valid URL
        downloadFailed, // the fetched file is not an installer package that passes verification
    };

    explicit UpdateError(Code code) noexcept : m_code(code) {}

    Code code() const noexcept { return m_code; }
    const char *what() const noexcept override;
    QString description() const { return QString::fromUtf8(what()); }

private:
    Code m_code;
};
