#pragma once

#include <QString>

#include <optional>

// The browser sign-in's return address, "zelmio://oauth/callback?token=<token>", checked on the
// raw text exactly as it arrived (scheme, host and path compared case-sensitively; no
// normalisation).
namespace OAuthCallback {

// The token of the first "token" query item, percent-decoded; nullopt when the text is not the
// callback address, has no such item, or the token is empty or not visible ASCII.
std::optional<QString> tokenFrom(const QString &rawUrl);

// What may be logged of the text: everything before its query or fragment.
QString loggableForm(const QString &rawUrl);

} // namespace OAuthCallback
