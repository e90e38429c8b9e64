#pragma once

#include <QtGlobal>

// The limits the app sets on what comes from outside: the service's replies and live messages,
// the pictures it is handed and the text the clipboard gives it. Each is sized from the largest
// real case with headroom, so real use never meets one, while a hostile or broken peer cannot
// make the app take unbounded memory or time. Change a limit here, nowhere else.
//
//   bound                  | limit              | the largest real case it leaves room for
//   -----------------------+--------------------+-----------------------------------------------
//   kMaxJsonReplyBytes     | 64 MiB             | a first page of 50 image items whose content is
//                          |                    | a Base64 picture of 200,000 characters (~10 MiB)
//   kMaxOriginalBytes      | 96 MiB             | a full-size original as Base64 text (a 48 MP
//                          |                    | photo of ~25 MB becomes ~34 MB of text)
//   kMaxLiveMessageBytes   | 64 MiB             | a live new item carrying the same content as a
//                          |                    | listed one
//   kMaxCapturedTextBytes  | 16 MiB (UTF-8)     | a copied log file or document; a larger copy is
//                          |                    | not captured, with a line on standard error
//   kMaxImageSide          | 16,384 px a side   | a 48 MP phone photo (8000 x 6000), a 6000 x 6000
//                          |                    | render, a panorama
//
// Pictures are always decoded at the size they are shown, so their memory follows the screen;
// only a save re-encodes the full picture, on a worker.
struct Bounds final
{
    static constexpr qint64 kMiB = 1024 * 1024;

    static constexpr qint64 kMaxJsonReplyBytes = 64 * kMiB;
    static constexpr qint64 kMaxOriginalBytes = 96 * kMiB;
    static constexpr qint64 kMaxLiveMessageBytes = 64 * kMiB;
    static constexpr qint64 kMaxCapturedTextBytes = 16 * kMiB;
    static constexpr int kMaxImageSide = 16384;

    // What one full-size decode of the largest allowed picture allocates (four bytes a pixel).
    static constexpr qint64 kMaxDecodedImageBytes = qint64(kMaxImageSide) * kMaxImageSide * 4;
};
