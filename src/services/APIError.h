#pragma once

#include <QString>

#include <exception>
#include <string>

// The REST client's error for a reply it does not accept. It carries no message for the user;
// what() names the case (and the status) for log lines. Transport failures (TransportError),
// undecodable bodies (DecodingError) and addresses that cannot be formed (InvalidAddressError)
// are separate types and reach the caller unchanged.
class APIError final : public std::exception
{
public:
    enum class Kind { NetworkError, Unknown, Timeout, Unauthorized, Forbidden, NotFound, Conflict, ServerError };

    static APIError networkError(const QString &description);
    // The HTTP status, or -1 when the reply carried no HTTP status.
    static APIError unknown(int status);
    static APIError timeout() { return APIError(Kind::Timeout); }
    static APIError unauthorized() { return APIError(Kind::Unauthorized); }
    static APIError forbidden() { return APIError(Kind::Forbidden); }
    static APIError notFound() { return APIError(Kind::NotFound); }
    static APIError conflict() { return APIError(Kind::Conflict); }
    static APIError serverError() { return APIError(Kind::ServerError); }

    Kind kind() const noexcept { return m_kind; }
    // The payload of unknown(status); -1 for every other case.
    int status() const noexcept { return m_status; }

    const char *what() const noexcept override { return m_description.c_str(); }
    QString description() const { return QString::fromStdString(m_description); }

    friend bool operator==(const APIError &a, const APIError &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status;
    }

private:
    explicit APIError(Kind kind, int status = -1, const QString &detail = {});

    Kind m_kind;
    int m_status;
    std::string m_description;
};
