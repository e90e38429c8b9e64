#pragma once

#include "models/Category.h"
#include "models/ClipboardEntry.h"
#include "views/PopupDialog.h"

#include <QByteArray>
#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ClipboardListView;
class MainViewModel;
class OfflineBanner;
class PopupHeader;
class PopupListModel;
class PopupSidebar;
class PopupToast;
class QVariantAnimation;
class ResizeGripView;

// The content of the floating history window: a rounded frame holding the sidebar (filters,
// categories, connection state) and the column of header, offline banner and history list,
// with the toast and the resize grip above them. It owns the window's MainViewModel, shows the
// window's alerts and hands items to the text editor and the image viewer.
//
// Each time it comes on screen it reads the sidebar's visibility from "settings.json" and
// loads the list. Alerts, the editor and the viewer run in the application's modal loop; tests
// answer them through the setters below instead.
class AppServices;

class ClipboardPopupView final : public QWidget
{
    Q_OBJECT

public:
    using TextEditor = std::function<std::optional<QString>(const QString &text)>;
    using ImageViewer = std::function<void(const QByteArray &data, const QString &title)>;

    static constexpr qreal kCornerRadius = 12;
    static constexpr int kGripInset = 4;

    ClipboardPopupView(AppServices &services, std::function<void()> onClose, QWidget *parent = nullptr);
    ~ClipboardPopupView() override;

    MainViewModel &viewModel() const { return *m_viewModel; }
    PopupSidebar *sidebar() const { return m_sidebar; }
    // The toggle's slide of the sidebar (tests step through it).
    QVariantAnimation *sidebarSlide() const { return m_sidebarSlide; }
    PopupHeader *header() const { return m_header; }
    OfflineBanner *offlineBanner() const { return m_banner; }
    PopupToast *toast() const { return m_toast; }
    ResizeGripView *resizeGrip() const { return m_grip; }
    ClipboardListView *list() const { return m_list; }
    bool isSidebarVisible() const { return m_sidebarVisible; }

    // Seams: who answers the alerts, edits a text and shows an image.
    void setDialogRunner(PopupDialog::Runner runner) { m_runDialog = std::move(runner); }
    void setTextEditor(TextEditor editor) { m_editText = std::move(editor); }
    void setImageViewer(ImageViewer viewer) { m_viewImage = std::move(viewer); }

    // The six actions of a history card.
    void copyItem(const ClipboardEntry &entry);
    void requestDeleteItem(const ClipboardEntry &entry);
    void editItem(const ClipboardEntry &entry);
    void viewImageItem(const ClipboardEntry &entry);
    void toggleBookmark(const ClipboardEntry &entry);
    void retryUpload(const ClipboardEntry &entry);

    void toggleSidebar();

    // The application's answers: the real alert, the text editor window and the image viewer.
    static std::optional<QString> runTextEditor(const QString &text);

signals:
    // The sidebar was shown (+) or hidden (-): the panel holding this view changes its width
    // by as much, after the setting is stored.
    void adjustWindowWidth(double widthChange);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeColumn();
    void connectViewModel();
    void applySidebarVisibility(bool visible);
    void slideSidebar(bool visible);
    void placeOverlays();
    void updateToast();
    void updateHeaderForFilter();

    PopupDialog::Answer ask(const PopupDialog &dialog);
    void openAlertWhenOnScreen(std::function<void()> alert);
    void openWaitingAlerts();
    void showNetworkErrorIfWanted();
    void askNewCategory();
    void askDeleteCategory(const Category &category);
    void askDeleteItem(const ClipboardEntry &entry);
    void showEditWindow(const ClipboardEntry &entry);

    QCoro::Task<void> createCategory(QString name);
    QCoro::Task<void> deleteCategory(Category category);
    QCoro::Task<void> deleteItem(ClipboardEntry entry);

    AppServices &m_services;
    std::unique_ptr<MainViewModel> m_viewModel;
    std::function<void()> m_onClose;
    PopupDialog::Runner m_runDialog;
    TextEditor m_editText;
    ImageViewer m_viewImage;

    PopupSidebar *m_sidebar = nullptr;
    PopupHeader *m_header = nullptr;
    OfflineBanner *m_banner = nullptr;
    PopupListModel *m_listModel = nullptr;
    ClipboardListView *m_list = nullptr;
    PopupToast *m_toast = nullptr;
    ResizeGripView *m_grip = nullptr;

    bool m_sidebarVisible = true;
    QString m_newCategoryName;
    std::optional<Category> m_categoryToDelete;
    std::optional<ClipboardEntry> m_itemToDelete;
    bool m_networkAlertOpen = false;
    QVariantAnimation *m_sidebarSlide = nullptr;
    // The reason of the last failed load: the alert may open after the next load has begun,
    // which empties the view model's message.
    QString m_reportedNetworkError;
    QList<std::function<void()>> m_alertsWaiting; // asked for while the popup was hidden
};
