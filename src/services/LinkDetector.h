#pragma once

#include <QString>

// Tells whether a copied text is exactly one link: a web or FTP address with its scheme, a bare
// host name ("www.example.com", "example.org/path"), or an e-mail address. White space anywhere,
// or trailing punctuation that a reader would not take as part of the address, makes it text.
namespace LinkDetector {

bool isWholeLink(const QString &trimmedText);

} // namespace LinkDetector
