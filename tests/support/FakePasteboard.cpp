#include "support/FakePasteboard.h"

namespace TestSupport {

FakePasteboard::FakePasteboard()
{
    Pasteboard::setGeneral(this);
}

FakePasteboard::~FakePasteboard()
{
    Pasteboard::setGeneral(nullptr);
}

void FakePasteboard::replaceContent()
{
    ++m_changeCount;
    m_hasImage = false;
    m_image = QImage();
    m_encodedImage.clear();
    m_text.reset();
    m_secret = false;
    m_writtenEncodedImage.clear();
}

void FakePasteboard::copyText(const QString &text, bool secret)
{
    replaceContent();
    m_text = text;
    m_secret = secret;
    reportChange();
}

void FakePasteboard::copyImage(const QImage &image, const std::optional<QString> &caption)
{
    replaceContent();
    m_hasImage = true;
    m_image = image;
    m_text = caption;
    reportChange();
}

void FakePasteboard::copyEncodedImage(const QByteArray &bytes)
{
    replaceContent();
    m_hasImage = true;
    m_encodedImage = bytes;
    reportChange();
}

void FakePasteboard::copyUndecodableImage()
{
    replaceContent();
    m_hasImage = true;
    m_text = QStringLiteral("caption of a broken image");
    reportChange();
}

void FakePasteboard::copyNothing()
{
    replaceContent();
    reportChange();
}

void FakePasteboard::clearContents()
{
    replaceContent();
    m_writes << QStringLiteral("clear");
    reportChange();
}

void FakePasteboard::writeText(const QString &text)
{
    replaceContent();
    m_text = text;
    m_writes << QStringLiteral("text");
    reportChange();
}

void FakePasteboard::writeImage(const QImage &image)
{
    replaceContent();
    m_hasImage = true;
    m_image = image;
    m_writes << QStringLiteral("image");
    reportChange();
}

void FakePasteboard::writeEncodedImage(const QByteArray &bytes)
{
    replaceContent();
    m_hasImage = true;
    m_encodedImage = bytes;
    m_writtenEncodedImage = bytes;
    m_writes << QStringLiteral("image");
}

} // namespace TestSupport
