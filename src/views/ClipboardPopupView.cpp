/*
 * Builds the popup's widget tree and routes its events. The constructor lays out the sidebar
 * beside a column of header, offline banner and list, wires the header, list and sidebar signals
 * to the card actions, and ties the view model's change signals to the banner, list footer, toast
 * and alerts. Every non-spontaneous show reloads the sidebar setting and the list, then reopens
 * alerts that waited while hidden. Work that awaits the view model runs as coroutines started
 * through BackgroundTask. Every step after a modal loop first checks a QPointer, because the view
 * may be destroyed while that loop runs.
 */
#include "views/ClipboardPopupView.h"

#include "services/AppServices.h"

#include "core/Log.h"
#include "core/Notifications.h"
#include "platform/Compositor.h"
#include "services/SettingsManager.h"
#include "services/SupportFolder.h"
#include "viewmodels/BackgroundTask.h"
#include "viewmodels/MainViewModel.h"
#include "views/components/CardImageLoader.h"
#include "views/components/ClipboardListView.h"
#include "views/components/EaseInOut.h"
#include "views/components/ResizeGripView.h"
#include "views/components/RoundedBox.h"
#include "views/components/Theme.h"
#include "views/EditTextSheet.h"
#include "views/ImageItemLoader.h"
#include "views/ImageViewerWindow.h"
#include "views/OfflineBanner.h"
#include "views/PopupHeader.h"
#include "views/PopupListModel.h"
#include "views/PopupSidebar.h"
#include "views/PopupToast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

// Compared with the selected category: only this filter shows the header's clear button, which
// clears drafts.
const QString kDrafts = QStringLiteral("drafts");

// Runs `action` on a later turn of the event loop, unless `context` is gone by then: alerts and
// editors block in a modal loop, which must not start inside the click or the view model's
// change that asked for them.
template<typename Action>
void later(QObject *context, Action action)
{
    // Zero delay: the action runs once the current event has been handled.
    QTimer::singleShot(0, context, std::move(action));
}

} // namespace

// The three seams start as the real dialog, editor and viewer. The viewer lambda captures services
// by reference, so services must outlive this view.
ClipboardPopupView::ClipboardPopupView(AppServices &services, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_viewModel(std::make_unique<MainViewModel>(services))
    , m_onClose(std::move(onClose))
    , m_runDialog(&PopupDialog::runModal)
    , m_editText(&ClipboardPopupView::runTextEditor)
    , m_viewImage([&services](const QByteArray &imageData, const QString &title) {
        showImageViewer(imageData, title, services.pasteboard());
    })
{
    // paintEvent draws the rounded frame itself; the translucent background keeps the area outside
    // its corners clear.
    setAttribute(Qt::WA_TranslucentBackground);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1); // inside the frame's stroke
    row->setSpacing(0);
    m_sidebar = new PopupSidebar(*m_viewModel, this);
    row->addWidget(m_sidebar);
    // Stretch 1 gives the column all extra width; the sidebar keeps its fixed width.
    row->addWidget(makeColumn(), 1);

    m_toast = new PopupToast(this);
    m_grip = new ResizeGripView(this);

    m_sidebarSlide = new QVariantAnimation(this);
    m_sidebarSlide->setDuration(EaseInOut::kSidebarMs);
    m_sidebarSlide->setEasingCurve(EaseInOut::curve());
    connect(m_sidebarSlide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &width) { m_sidebar->setFixedWidth(width.toInt()); });
    // When a slide ends, the sidebar is reset to full width and hidden if it slid out, so it is
    // never left visible at width zero.
    connect(m_sidebarSlide, &QVariantAnimation::finished, this, [this] { applySidebarVisibility(m_sidebarVisible); });

    connect(m_sidebar, &PopupSidebar::newCategoryRequested, this, &ClipboardPopupView::askNewCategory);
    connect(m_sidebar, &PopupSidebar::deleteCategoryRequested, this, &ClipboardPopupView::askDeleteCategory);
    // The corner radius depends on whether a compositor runs, so the frame is repainted when that
    // changes.
    connect(&Compositor::shared(), &Compositor::runningChanged, this, qOverload<>(&QWidget::update));
    connectViewModel();
    // Sets the clear button for the filter selected at construction; later changes arrive through
    // selectedCategoryChanged.
    updateHeaderForFilter();
}

ClipboardPopupView::~ClipboardPopupView() = default;

QWidget *ClipboardPopupView::makeColumn()
{
    auto *column = new QWidget(this);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new PopupHeader(column);
    m_banner = new OfflineBanner(column);
    m_banner->setVisible(false);

    m_list = new ClipboardListView(m_services.http(), m_services.config(), column);
    // Parented to the view, not the column. Its model can be replaced, and modelChanged hands each
    // new one to the list.
    m_listModel = new PopupListModel(*m_viewModel, this);
    m_list->setModel(m_listModel->model());
    connect(m_listModel, &PopupListModel::modelChanged, m_list, &ClipboardListView::setModel);
    connect(m_list, &ClipboardListView::copyRequested, this, &ClipboardPopupView::copyItem);
    connect(m_list, &ClipboardListView::deleteRequested, this, &ClipboardPopupView::requestDeleteItem);
    connect(m_list, &ClipboardListView::editRequested, this, &ClipboardPopupView::editItem);
    connect(m_list, &ClipboardListView::viewImageRequested, this, &ClipboardPopupView::viewImageItem);
    connect(m_list, &ClipboardListView::toggleBookmarkRequested, this, &ClipboardPopupView::toggleBookmark);
    connect(m_list, &ClipboardListView::retryRequested, this, &ClipboardPopupView::retryUpload);

    layout->addWidget(m_header);
    layout->addWidget(m_banner);
    layout->addWidget(m_list, 1);

    connect(m_header, &PopupHeader::sidebarClicked, this, &ClipboardPopupView::toggleSidebar);
    connect(m_header, &PopupHeader::clearClicked, this, [this] { m_viewModel->clearDrafts(); });
    connect(m_header, &PopupHeader::settingsClicked, this, [] { Q_EMIT Notifications::shared().showSettingsWindow(); });
    connect(m_header, &PopupHeader::searchClicked, this, [] { Q_EMIT Notifications::shared().showSearchWindow(); });
    // The refresh is started and not awaited; the label names the work for BackgroundTask.
    connect(m_header, &PopupHeader::refreshClicked, this,
            [this] { BackgroundTask::start(m_viewModel->refresh(), QStringLiteral("refreshing the list")); });
    connect(m_header, &PopupHeader::closeClicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    connect(m_banner, &OfflineBanner::retryClicked, this,
            [this] { BackgroundTask::start(m_viewModel->refresh(), QStringLiteral("refreshing the list")); });
    return column;
}

void ClipboardPopupView::connectViewModel()
{
    MainViewModel *model = m_viewModel.get();
    connect(model, &MainViewModel::selectedCategoryChanged, this, &ClipboardPopupView::updateHeaderForFilter);
    connect(model, &MainViewModel::isShowingCachedDataChanged, this,
            [this] { m_banner->setVisible(m_viewModel->isShowingCachedData()); });
    // The loading text is the list's last element, after any cards.
    auto updateLoading = [this] {
        // The footer shows the loading text only while loading; either signal recomputes it from
        // both values.
        m_list->setFooterText(m_viewModel->isLoading() ? std::optional<QString>(m_viewModel->loadingText())
                                                       : std::nullopt);
    };
    connect(model, &MainViewModel::isLoadingChanged, this, updateLoading);
    connect(model, &MainViewModel::loadingTextChanged, this, updateLoading);
    connect(model, &MainViewModel::scrollToTopTriggerChanged, this, [this] { m_list->scrollToTop(); });
    connect(model, &MainViewModel::showToastChanged, this, &ClipboardPopupView::updateToast);
    connect(model, &MainViewModel::toastMessageChanged, this, &ClipboardPopupView::updateToast);
    connect(model, &MainViewModel::networkErrorMessageChanged, this, [this] {
        // Empty messages are ignored, so a load that clears the message keeps the reason for the
        // pending alert.
        if (!m_viewModel->networkErrorMessage().isEmpty())
            m_reportedNetworkError = m_viewModel->networkErrorMessage();
    });
    connect(model, &MainViewModel::showNetworkErrorAlertChanged, this, [this] {
        // Only the flag turning on asks for an alert; showNetworkErrorIfWanted checks the flag
        // again when it finally runs, because it may have been cleared meanwhile.
        if (m_viewModel->showNetworkErrorAlert())
            openAlertWhenOnScreen([this] { showNetworkErrorIfWanted(); });
    });
}

// Appearance: every time the window comes on screen, not only the first.
void ClipboardPopupView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) // the window system re-showing it, e.g. after minimising
        return;
    // The stored state is applied without animation, so the sidebar appears at once at full width
    // or not at all.
    applySidebarVisibility(m_services.settings().load().sidebarVisible);
    BackgroundTask::start(m_viewModel->loadData(), QStringLiteral("loading the list"));
    // Waiting alerts go through openAlertWhenOnScreen again, so they open on a later turn, after
    // this show has finished.
    openWaitingAlerts();
}

void ClipboardPopupView::applySidebarVisibility(bool visible)
{
    // Stops any slide and restores full width, so a sidebar hidden mid-slide comes back at kWidth
    // next time.
    m_sidebarSlide->stop();
    m_sidebar->setFixedWidth(PopupSidebar::kWidth);
    m_sidebarVisible = visible;
    m_sidebar->setVisible(visible);
    m_header->setSidebarVisible(visible);
}

// The sidebar slides in or out over the time the window takes to widen or narrow by its width,
// so the list beside it stays where it is; it is hidden once it has slid out.
void ClipboardPopupView::slideSidebar(bool visible)
{
    // A toggle during a slide reverses from the width reached instead of jumping. For example,
    // sliding out at width 90 and toggled back, the new slide runs from 90 to kWidth.
    const int from = m_sidebar->isVisible() ? m_sidebar->width() : 0;
    m_sidebarSlide->stop();
    m_sidebarVisible = visible;
    m_header->setSidebarVisible(visible);
    m_sidebar->setFixedWidth(from);
    // Kept visible while sliding out so the narrowing shows; the finished handler hides it.
    m_sidebar->setVisible(true);
    m_sidebarSlide->setStartValue(from);
    m_sidebarSlide->setEndValue(visible ? PopupSidebar::kWidth : 0);
    m_sidebarSlide->start();
}

void ClipboardPopupView::toggleSidebar()
{
    const bool visible = !m_sidebarVisible;
    slideSidebar(visible);
    m_services.settings().update([visible](AppSettings &settings) { settings.sidebarVisible = visible; });
    // Always the full sidebar width, positive when showing and negative when hiding, whatever
    // width a slide in progress had reached.
    const double change = visible ? PopupSidebar::kWidth : -PopupSidebar::kWidth;
    Q_EMIT adjustWindowWidth(change);
}

void ClipboardPopupView::updateHeaderForFilter()
{
    m_header->setClearButtonVisible(m_viewModel->selectedCategory() == kDrafts);
}

void ClipboardPopupView::updateToast()
{
    if (m_viewModel->showToast())
        m_toast->present(m_viewModel->toastMessage());
    else
        m_toast->dismiss();
}

void ClipboardPopupView::paintEvent(QPaintEvent *)
{
    const Theme theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // Square without a compositing manager: clear corners would show as black.
    const qreal radius = RoundedBox::windowCornerRadius(kCornerRadius);
    // The half-pixel inset centres the 1-pixel stroke on pixel rows, so it stays inside the
    // widget.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(frame, theme.windowBackground);
    painter.setPen(QPen(theme.border, 1));
    painter.drawPath(frame);
}

void ClipboardPopupView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grip and toast sit outside the layout, so they are repositioned on every resize.
    placeOverlays();
}

void ClipboardPopupView::placeOverlays()
{
    // Bottom-right corner, kGripInset from both edges; raise() keeps the grip above the list.
    m_grip->move(width() - kGripInset - m_grip->width(), height() - kGripInset - m_grip->height());
    m_grip->raise();
    // A hidden toast is not moved; it takes its place when presented.
    if (m_toast->isVisible())
        m_toast->move(m_toast->restingPosition());
}

// Card actions

void ClipboardPopupView::copyItem(const ClipboardEntry &entry)
{
    // The picture the card draws, for an image whose own data is not at hand yet.
    QImage shown;
    // Only an image with display data can have a cached picture; otherwise an empty QImage is
    // passed on.
    if (entry.contentType == QLatin1String("image") && entry.displayImageData) {
        if (const QImage *picture = m_list->images().cached(CardImageLoader::keyFor(*entry.displayImageData)))
            shown = *picture;
    }
    BackgroundTask::start(m_viewModel->copyItem(entry, shown), QStringLiteral("copying an item"));
}

void ClipboardPopupView::requestDeleteItem(const ClipboardEntry &entry)
{
    // Stored before the confirmation opens, which may wait until the popup is next on screen.
    m_itemToDelete = entry;
    openAlertWhenOnScreen([this, entry] { askDeleteItem(entry); });
}

void ClipboardPopupView::editItem(const ClipboardEntry &entry)
{
    showEditWindow(entry);
}

void ClipboardPopupView::toggleBookmark(const ClipboardEntry &entry)
{
    BackgroundTask::start(m_viewModel->toggleBookmark(entry), QStringLiteral("toggling a bookmark"));
}

void ClipboardPopupView::retryUpload(const ClipboardEntry &entry)
{
    BackgroundTask::start(m_viewModel->retryUpload(entry), QStringLiteral("retrying an upload"));
}

void ClipboardPopupView::viewImageItem(const ClipboardEntry &entry)
{
    // Nothing opens when the bytes cannot be loaded or no viewer is set.
    const std::optional<QByteArray> bytes = ImageItemLoader::load(entry, SupportFolder::path());
    if (bytes && m_viewImage)
        m_viewImage(*bytes, QStringLiteral("Image Viewer"));
}

void ClipboardPopupView::showEditWindow(const ClipboardEntry &entry)
{
    // Images cannot be edited; the request is dropped silently.
    if (entry.contentType == QLatin1String("image"))
        return;
    later(this, [this, entry] {
        // Taken before the editor's modal loop, during which this view may be destroyed.
        QPointer<ClipboardPopupView> self(this);
        // An entry without content opens the editor with an empty text; without an editor nothing
        // is saved.
        const std::optional<QString> edited = m_editText ? m_editText(entry.content.value_or(QString()))
                                                         : std::nullopt;
        // The entry as it was when the editor opened, with the text whether or not it changed.
        if (self && edited)
            BackgroundTask::start(m_viewModel->updateItemContent(entry, *edited),
                                  QStringLiteral("saving an edited item"));
    });
}

// Alerts

// An alert is a modal, focused window: opened while the popup is hidden it would stand over the
// application the user is typing in, and hold everything up until someone answers it. It waits
// for the popup's next appearance instead.
void ClipboardPopupView::openAlertWhenOnScreen(std::function<void()> alert)
{
    later(this, [this, alert = std::move(alert)] {
        // Visibility is checked when the deferred call runs, not when the alert was asked for.
        if (isVisible())
            alert();
        else
            m_alertsWaiting.append(alert);
    });
}

void ClipboardPopupView::openWaitingAlerts()
{
    // The list is swapped out first, so an alert that finds the popup hidden again is appended to
    // the new list, not to the one being walked.
    const QList<std::function<void()>> waiting = std::exchange(m_alertsWaiting, {});
    for (const std::function<void()> &alert : waiting)
        openAlertWhenOnScreen(alert);
}

PopupDialog::Answer ClipboardPopupView::ask(const PopupDialog &dialog)
{
    // Without a runner every dialog answers with its cancel button, so every caller takes its
    // not-confirmed path.
    if (!m_runDialog)
        return PopupDialog::Answer{dialog.cancelButton(), QString()};
    return m_runDialog(dialog, this);
}

void ClipboardPopupView::showNetworkErrorIfWanted()
{
    // The open flag stops a second network alert from opening while the first one's modal loop
    // runs.
    if (m_networkAlertOpen || !m_viewModel->showNetworkErrorAlert())
        return;
    m_networkAlertOpen = true;
    QPointer<ClipboardPopupView> self(this);
    ask(PopupDialog::networkError(m_reportedNetworkError));
    if (!self)
        return;
    // Only after the alert closes is the flag cleared and the view model told it has been shown.
    m_networkAlertOpen = false;
    m_viewModel->setShowNetworkErrorAlert(false);
}

void ClipboardPopupView::askNewCategory()
{
    openAlertWhenOnScreen([this] {
        // Pre-filled with the name kept from an earlier Save, which is cleared only once creation
        // completes or the dialog is cancelled.
        const PopupDialog dialog = PopupDialog::newCategory(m_newCategoryName);
        QPointer<ClipboardPopupView> self(this);
        const PopupDialog::Answer answer = ask(dialog);
        if (!self)
            return;
        // Compared by title: any answer other than Save, including closing the dialog, clears the
        // kept name.
        if (dialog.buttonTitle(answer) != QLatin1String("Save")) {
            m_newCategoryName.clear();
            return;
        }
        // The name is sent as typed, spaces included; an empty one creates nothing.
        m_newCategoryName = answer.text;
        if (!m_newCategoryName.isEmpty())
            BackgroundTask::start(createCategory(m_newCategoryName), QStringLiteral("creating a category"));
    });
}

QCoro::Task<void> ClipboardPopupView::createCategory(QString name)
{
    QPointer<ClipboardPopupView> self(this);
    co_await m_viewModel->createCategory(name);
    // The name is cleared only after the view model's creation has been awaited and the view still
    // exists.
    if (self)
        self->m_newCategoryName.clear();
}

// Each confirmation acts on the category or item it was opened for. The subject field is only
// cleared by a deletion that finishes while it still names that deletion's subject, so an earlier
// deletion finishing while a later confirmation is open leaves the later one intact.
void ClipboardPopupView::askDeleteCategory(const Category &category)
{
    // Set when asked; the confirmation itself uses the captured copy, not this field.
    m_categoryToDelete = category;
    openAlertWhenOnScreen([this, category] {
        const PopupDialog dialog = PopupDialog::deleteCategory(category.name);
        QPointer<ClipboardPopupView> self(this);
        const PopupDialog::Answer answer = ask(dialog);
        if (!self)
            return;
        if (dialog.buttonTitle(answer) != QLatin1String("Delete")) {
            // Cancelling clears the subject field at once.
            m_categoryToDelete.reset();
            return;
        }
        BackgroundTask::start(deleteCategory(category), QStringLiteral("deleting a category"));
    });
}

QCoro::Task<void> ClipboardPopupView::deleteCategory(Category category)
{
    QPointer<ClipboardPopupView> self(this);
    co_await m_viewModel->deleteCategory(category);
    // Compared by id, so a later confirmation's subject survives an earlier deletion finishing.
    if (self && self->m_categoryToDelete && self->m_categoryToDelete->id == category.id)
        self->m_categoryToDelete.reset();
}

void ClipboardPopupView::askDeleteItem(const ClipboardEntry &entry)
{
    // The wording depends on whether the item is an image.
    const PopupDialog dialog = PopupDialog::deleteItem(entry.contentType == QLatin1String("image"));
    QPointer<ClipboardPopupView> self(this);
    const PopupDialog::Answer answer = ask(dialog);
    if (!self)
        return;
    if (dialog.buttonTitle(answer) != QLatin1String("Delete")) {
        // Cancelling clears the field; a confirmed deletion clears it only when it finishes.
        m_itemToDelete.reset();
        return;
    }
    BackgroundTask::start(deleteItem(entry), QStringLiteral("deleting an item"));
}

QCoro::Task<void> ClipboardPopupView::deleteItem(ClipboardEntry entry)
{
    QPointer<ClipboardPopupView> self(this);
    co_await m_viewModel->deleteItem(entry);
    if (self && self->m_itemToDelete && self->m_itemToDelete->id == entry.id)
        self->m_itemToDelete.reset();
}

// Hand-off to the editor window

std::optional<QString> ClipboardPopupView::runTextEditor(const QString &text)
{
    // The default editor behind m_editText; tests replace it through setTextEditor.
    return EditTextSheet::runModal(text);
}

