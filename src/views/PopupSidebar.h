#pragma once

#include "models/Category.h"

#include <QList>
#include <QWidget>

class CategoryRow;
class MainViewModel;
class NavButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class TextButton;

// The popup's left column, 140 px wide: the title, the filters "All", "Important" and, while
// drafts exist, "Drafts" with their count, the categories with their add and refresh buttons,
// and the live connection's status with a reconnect button. It selects filters on the view
// model directly and leaves the category dialogs to the popup view (its signals).
class PopupSidebar final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 140;

    explicit PopupSidebar(MainViewModel &viewModel, QWidget *parent = nullptr);

    QLabel *title() const { return m_title; }
    NavButton *allButton() const { return m_all; }
    NavButton *importantButton() const { return m_important; }
    NavButton *draftsButton() const { return m_drafts; }
    QWidget *draftsRow() const { return m_draftsRow; }
    QLabel *draftsBadge() const { return m_badge; }
    // The connection dot, centred in its widget with its glow around it.
    QWidget *statusDot() const { return m_dot; }
    TextButton *addCategoryButton() const { return m_addCategory; }
    TextButton *refreshCategoriesButton() const { return m_refreshCategories; }
    TextButton *reconnectButton() const { return m_reconnect; }
    QLabel *statusLabel() const { return m_status; }
    QList<CategoryRow *> categoryRows() const { return m_rows; }

Q_SIGNALS:
    void newCategoryRequested();
    void deleteCategoryRequested(const Category &category);

private:
    QWidget *makeTitle();
    QWidget *makeFilters();
    QWidget *makeCategoriesHeader();
    QWidget *makeCategoryList();
    QWidget *makeStatusLine();

    void rebuildCategoryRows();
    void updateSelection();
    void updateDrafts();
    void updateStatus();
    // Gives each part its theme role, once: a theme change recolours them by itself.
    void colourParts();

    MainViewModel &m_viewModel;
    QLabel *m_title = nullptr;
    NavButton *m_all = nullptr;
    NavButton *m_important = nullptr;
    NavButton *m_drafts = nullptr;
    QWidget *m_draftsRow = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_categoriesCaption = nullptr;
    TextButton *m_addCategory = nullptr;
    TextButton *m_refreshCategories = nullptr;
    QWidget *m_rowsHolder = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<CategoryRow *> m_rows;
    QList<QWidget *> m_dividers;
    QWidget *m_dot = nullptr;
    QLabel *m_status = nullptr;
    TextButton *m_reconnect = nullptr;
};
