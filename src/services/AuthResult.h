#pragma once

#include <QString>

#include <optional>

// The outcome of a password sign-in, a registration or an e-mail verification.
struct AuthResult
{
    bool success = false;
    std::optional<QString> token;   // the session token the service issued, when it issued one
    std::optional<QString> email;   // the request's address: on success and on "email_not_verified"
    std::optional<QString> message; // on failure: text for the user, or "email_not_verified"
};
