/*
 * Shows an update offer in a rounded, shadowed box and runs the download it offers. The
 * constructor builds the parts, colours them and then syncs them, in that order: colourParts() and
 * refreshState() both use widgets that build() creates. Three fields hold the state that
 * refreshState() shows: m_isDownloading, m_errorMessage and m_downloadProgress. "Update Now" runs
 * startDownload(), which starts the download() coroutine. Progress reports reach setProgress() on
 * the main thread. The coroutine ends by showing an error, or by opening the package and calling
 * onUpdate. When isMandatory() holds, the close button is left out and a notice is added.
 */
#include "views/UpdatePromptView.h"

#include "platform/UrlOpener.h"
#include "services/UpdateError.h"
#include "services/UpdateService.h"
#include "viewmodels/ErrorText.h"
#include "views/components/PlainLabel.h"
#include "views/components/RoundedBox.h"
#include "views/components/RoundedPanel.h"
#include "views/components/Theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Only the shadow opacity is set; every other field of the style keeps its default.
RoundedBox::Style boxStyle()
{
    return {.shadowOpacity = 0.4};
}

// A text button on a rounded fill (radius 6), or on none: the prompt's own buttons, whose
// padding differs from the shared button styles.
class PromptButton final : public QPushButton
{
public:
    // The padding is kept for sizeHint(). The button never takes keyboard focus, so it is used
    // only by mouse.
    PromptButton(const QString &text, const QFont &font, QMargins padding, QWidget *parent)
        : QPushButton(text, parent)
        , m_padding(padding)
    {
        setFont(font);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    // Colours are stored as ThemeColor and resolved at paint time, so a theme change needs only a
    // repaint; update() schedules one.
    void setColors(const ThemeColor &fill, const ThemeColor &text)
    {
        m_fill = fill;
        m_text = text;
        update();
    }

    // Text extent plus padding: text measuring 80x17 with padding {24,12,24,12} gives a hint of
    // 128x41.
    QSize sizeHint() const override
    {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
        return text.grownBy(m_padding);
    }
    // The minimum equals the hint, so layouts never squeeze the button below its text plus
    // padding.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Paints itself instead of the style. An invalid fill, such as the close button's QColor(),
    // skips the rounded shape, so only the text is drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::current();
        if (const QColor fill = m_fill.in(theme); fill.isValid()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(shape, fill);
        }
        painter.setPen(m_text.in(theme));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QMargins m_padding;
    ThemeColor m_fill;
    ThemeColor m_text;
};

// The cast is valid only for buttons created as PromptButton; m_updateNow, m_later and m_close all
// are.
PromptButton *promptButton(QPushButton *button)
{
    return static_cast<PromptButton *>(button);
}

// `content` with `bottom` pixels of space under it; hiding the holder hides the space too.
QWidget *withSpaceBelow(QWidget *content, int bottom, QWidget *parent, int top = 0)
{
    // The holder takes ownership of `content` through reparenting; `top` adds space above as well.
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, top, 0, bottom);
    layout->setSpacing(0);
    content->setParent(holder);
    layout->addWidget(content);
    return holder;
}

// A danger box: text in the danger colour, padded 12, on a rounded rectangle (radius 6).
RoundedPanel *dangerBox(QWidget *parent, QLayout *content)
{
    // The caller's layout gets the 12 px padding; the panel's colours are set later in
    // colourParts().
    auto *box = new RoundedPanel(6, parent);
    content->setContentsMargins(12, 12, 12, 12);
    box->setLayout(content);
    return box;
}

} // namespace

// m_download captures `service` by reference, so the service must outlive this view.
UpdatePromptView::UpdatePromptView(const VersionCheckResponse &response, std::function<void()> onUpdate,
                                   std::function<void()> onLater, UpdateService &service, UrlOpener &opener,
                                   QWidget *parent)
    : QWidget(parent)
    , m_opener(opener)
    , m_response(response)
    , m_onUpdate(std::move(onUpdate))
    , m_onLater(std::move(onLater))
    , m_download([&service](QString url, std::function<void(double)> progress) {
        return service.downloadUpdate(std::move(url), std::move(progress));
    })
{
    build();
    colourParts();
    refreshState();
}

// A missing isMandatory counts as false. A mandatory response without a download URL still allows
// closing.
bool UpdatePromptView::forbidsClosing(const VersionCheckResponse &response)
{
    return response.isMandatory.value_or(false) && response.downloadUrl.has_value();
}

QString UpdatePromptView::percentText(double fraction)
{
    // Truncates rather than rounds: 0.999 gives "99%" and 1.0 gives "100%".
    return QString::number(int(fraction * 100)) + QLatin1Char('%');
}

void UpdatePromptView::build()
{
    RoundedBox::prepareWindow(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new RoundedBox(boxStyle(), this);
    m_box->setHolder(this, kBoxSize);
    outer->addWidget(m_box);
    auto *column = new QVBoxLayout(m_box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addHeader(column);
    addBody(column);
}

void UpdatePromptView::addHeader(QVBoxLayout *column)
{
    // A mandatory prompt gets no header row and no close button; colourParts() checks m_close
    // before using it.
    if (isMandatory())
        return;
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 15, 15, 0);
    row->addStretch();
    m_close = new PromptButton(QStringLiteral("✕"), Theme::font(16), {}, m_box);
    m_close->setFixedSize(30, 30);
    // Closing does the same as "Later". Nothing happens if no onLater callback was given.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_onLater)
            m_onLater();
    });
    row->addWidget(m_close);
    column->addLayout(row);
}

void UpdatePromptView::addBody(QVBoxLayout *column)
{
    auto *scroll = new QScrollArea(m_box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and content stay transparent, so the rounded box paints the background.
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(30, 0, 30, 30);
    body->setSpacing(0);

    auto *icon = plainLabel(QStringLiteral("🚀"), Theme::font(48), {}, content);
    // With no header row on a mandatory prompt, 40 px of top space stands in its place.
    body->addWidget(withSpaceBelow(icon, 16, content, isMandatory() ? 40 : 0), 0, Qt::AlignHCenter);
    m_title = plainLabel(QStringLiteral("New Version Available!"), Theme::font(24, QFont::Bold), {}, content);
    body->addWidget(withSpaceBelow(m_title, 8, content), 0, Qt::AlignHCenter);

    auto *versions = new QWidget(content);
    auto *versionRow = new QHBoxLayout(versions);
    versionRow->setContentsMargins(0, 0, 0, 0);
    versionRow->setSpacing(4);
    // These labels go into m_secondaryLabels so colourParts() gives them the secondary text
    // colour.
    for (const QString &text : {QStringLiteral("Current:"), UpdateService::currentVersion(), QStringLiteral("→"),
                                QStringLiteral("Latest:")}) {
        QLabel *label = plainLabel(text, Theme::font(14), {}, versions);
        m_secondaryLabels << label;
        versionRow->addWidget(label);
    }
    // The fallback version is shown when the response carries no latest version.
    m_latest = plainLabel(m_response.latestVersion.value_or(UpdateService::fallbackVersion()),
                          Theme::font(14, QFont::DemiBold), {}, versions);
    versionRow->addWidget(m_latest);
    body->addWidget(withSpaceBelow(versions, 16, content), 0, Qt::AlignHCenter);

    addNotice(body);
    addReleaseNotes(body);
    addProgress(body);

    m_error = plainLabel(QString(), Theme::font(14), {}, content);
    m_error->setWordWrap(true);
    auto *errorLayout = new QVBoxLayout;
    errorLayout->addWidget(m_error);
    // m_errorBox is the spacing holder, so refreshState() hides the panel and its 16 px gap
    // together. findChild() recovers the panel inside it for colouring.
    m_errorBox = withSpaceBelow(dangerBox(content, errorLayout), 16, content);
    m_dangerLabels << m_error;
    m_dangerBoxes << m_errorBox->findChild<RoundedPanel *>();
    body->addWidget(m_errorBox);

    addButtons(body);
    body->addStretch();
    scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget() turns it on; the box shows through
    column->addWidget(scroll, 1);
}

void UpdatePromptView::addNotice(QVBoxLayout *body)
{
    // Only mandatory updates show this notice.
    if (!isMandatory())
        return;
    QWidget *content = body->parentWidget();
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel *mark = plainLabel(QStringLiteral("⚠"), Theme::font(14), {}, content);
    QLabel *text = plainLabel(
        QStringLiteral("This is a mandatory update. You must update to continue using the app."), Theme::font(14), {},
        content);
    text->setWordWrap(true);
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    m_dangerLabels << mark << text;
    RoundedPanel *box = dangerBox(content, row);
    m_dangerBoxes << box;
    body->addWidget(withSpaceBelow(box, 16, content));
}

void UpdatePromptView::addReleaseNotes(QVBoxLayout *body)
{
    // With no notes or empty notes, m_notesBox and m_notesScroll are not created, and
    // colourParts() tests m_notesBox.
    if (!m_response.releaseNotes || m_response.releaseNotes->isEmpty())
        return;
    QWidget *content = body->parentWidget();
    auto *box = new RoundedPanel(6, content);
    auto *padding = new QVBoxLayout(box);
    padding->setContentsMargins(12, 12, 12, 12);
    m_notesScroll = new QScrollArea(box);
    m_notesScroll->setFrameShape(QFrame::NoFrame);
    m_notesScroll->setWidgetResizable(true);
    m_notesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notesScroll->viewport()->setAutoFillBackground(false);
    m_notes = plainLabel(*m_response.releaseNotes, Theme::font(13), {}, m_notesScroll);
    m_notes->setWordWrap(true);
    m_notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notesScroll->setWidget(m_notes);
    m_notes->setAutoFillBackground(false);
    // At most 100 px high; shorter notes take only the height they need.
    const int width = kBoxSize.width() - 2 * 30 - 2 * 12;
    m_notesScroll->setFixedHeight(qMin(100, m_notes->heightForWidth(width)));
    padding->addWidget(m_notesScroll);
    m_notesBox = box;
    m_secondaryLabels << m_notes;
    body->addWidget(withSpaceBelow(box, 20, content));
}

void UpdatePromptView::addProgress(QVBoxLayout *body)
{
    QWidget *content = body->parentWidget();
    auto *group = new QWidget(content);
    auto *stack = new QVBoxLayout(group);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    QLabel *caption = plainLabel(QStringLiteral("Downloading..."), Theme::font(14), {}, group);
    m_progressBar = new QProgressBar(group);
    // A range of 0 to 1000 gives tenth-of-a-percent steps; refreshState() scales the fraction by
    // 1000 to match.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    m_percent = plainLabel(percentText(0), Theme::font(14), {}, group);
    stack->addWidget(caption, 0, Qt::AlignHCenter);
    stack->addWidget(m_progressBar);
    stack->addWidget(m_percent, 0, Qt::AlignHCenter);
    m_secondaryLabels << caption << m_percent;
    // The holder is kept so hiding the group also hides its 20 px gap.
    m_progressGroup = withSpaceBelow(group, 20, content);
    body->addWidget(m_progressGroup);
}

void UpdatePromptView::addButtons(QVBoxLayout *body)
{
    QWidget *content = body->parentWidget();
    m_buttonRow = new QWidget(content);
    auto *row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_updateNow = new PromptButton(QStringLiteral("Update Now"), Theme::font(14, QFont::DemiBold), {24, 12, 24, 12},
                                   m_buttonRow);
    connect(m_updateNow, &QPushButton::clicked, this, &UpdatePromptView::startDownload);
    row->addWidget(m_updateNow);
    // A mandatory update offers no way to decline - unless there is nothing to download.
    if (!forbidsClosing(m_response)) {
        m_later = new PromptButton(QStringLiteral("Later"), Theme::font(14), {24, 12, 24, 12}, m_buttonRow);
        connect(m_later, &QPushButton::clicked, this, [this] {
            if (m_onLater)
                m_onLater();
        });
        row->addWidget(m_later);
    }
    body->addWidget(m_buttonRow, 0, Qt::AlignHCenter);
}

// Must run after build(). Optional parts (notes box, Later, close) are null-checked.
void UpdatePromptView::colourParts()
{
    Theme::setForeground(m_title, &Theme::primaryText);
    Theme::setForeground(m_latest, &Theme::accent);
    for (QLabel *label : std::as_const(m_secondaryLabels))
        Theme::setForeground(label, &Theme::secondaryText);
    for (QLabel *label : std::as_const(m_dangerLabels))
        Theme::setForeground(label, &Theme::danger);
    for (QWidget *box : std::as_const(m_dangerBoxes))
        static_cast<RoundedPanel *>(box)->setColors(ThemeColor(&Theme::danger, 0.1), &Theme::danger);
    if (m_notesBox)
        static_cast<RoundedPanel *>(m_notesBox)->setColors(&Theme::surface, QColor());
    Theme::setColors(m_progressBar, {
                                        {QPalette::Highlight, &Theme::accent},
                                        {QPalette::Base, &Theme::surface},
                                        {QPalette::Window, &Theme::surface},
                                    });
    promptButton(m_updateNow)->setColors(&Theme::accent, &Theme::windowBackground);
    if (m_later)
        promptButton(m_later)->setColors(&Theme::surface, &Theme::primaryText);
    if (m_close)
        promptButton(m_close)->setColors(QColor(), &Theme::secondaryText);
}

void UpdatePromptView::refreshState()
{
    // Progress and buttons are shown in turn, never together. The buttons are hidden while
    // downloading, so "Update Now" cannot start a second download.
    m_progressGroup->setVisible(m_isDownloading);
    m_buttonRow->setVisible(!m_isDownloading);
    m_error->setText(m_errorMessage);
    m_errorBox->setVisible(!m_errorMessage.isEmpty());
    // For a fraction of 0.4567, the bar value is 456 and the text is "45%".
    m_progressBar->setValue(int(m_downloadProgress * 1000));
    m_percent->setText(percentText(m_downloadProgress));
}

void UpdatePromptView::setProgress(double fraction)
{
    m_downloadProgress = fraction;
    refreshState();
}

void UpdatePromptView::startDownload()
{
    // Without a URL the error is shown and the view never enters the downloading state.
    if (!m_response.downloadUrl) {
        m_errorMessage = QStringLiteral("Download URL not available");
        refreshState();
        return;
    }
    m_isDownloading = true;
    m_errorMessage.clear();
    refreshState();
    // The returned task is not awaited here; download() makes its own state changes when it
    // finishes.
    download(*m_response.downloadUrl);
}

QCoro::Task<void> UpdatePromptView::download(QString url)
{
    // The coroutine may resume after the view is deleted; the QPointer detects that.
    QPointer<UpdatePromptView> self(this);
    // Reports may come from any thread; each one is applied on the main thread, in order.
    const UpdateService::Progress progress = [self](double fraction) {
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, fraction] {
                    if (self)
                        self->setProgress(fraction);
                },
                Qt::QueuedConnection);
    };
    QString path;
    std::optional<QString> failure; // an error without a text is an error all the same
    try {
        // Any exception becomes user-facing text via ErrorText.
        path = co_await m_download(url, progress);
    } catch (...) {
        failure = ErrorText::forUser(std::current_exception());
    }
    // If the view is gone, nothing is updated and onUpdate is not called.
    if (!self)
        co_return;
    m_isDownloading = false;
    // Success is a package on disk, not merely the absence of an error; a failure without a text
    // of its own still reads as one.
    if ((!failure && !QFileInfo(path).isFile()) || (failure && failure->isEmpty()))
        failure = ErrorText::forUser(std::make_exception_ptr(UpdateError(UpdateError::Code::downloadFailed)));
    if (failure) {
        // With m_isDownloading now false, refreshState() shows the buttons again, so the user can
        // retry.
        m_errorMessage = QStringLiteral("Download failed: ") + *failure;
        refreshState();
        co_return;
    }
    refreshState();
    // Only a package that passed verification gets here; the desktop opens it, we never run it.
    m_opener.open(QUrl::fromLocalFile(path));
    // onUpdate runs only after the package was handed to the opener.
    if (m_onUpdate)
        m_onUpdate();
}
