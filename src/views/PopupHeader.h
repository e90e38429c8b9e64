#pragma once

#include <QWidget>

class IconButton;
class PlainButton;
class QLabel;

// The row above the popup's list: the title "Zelmio" while the sidebar is hidden, the drafts
// view's "Clear All", and the icon buttons for the sidebar, settings, search, refresh and close.
// It only draws and reports clicks; the popup view decides what they do.
class PopupHeader final : public QWidget
{
    Q_OBJECT

public:
    explicit PopupHeader(QWidget *parent = nullptr);

    void setSidebarVisible(bool visible);
    void setClearButtonVisible(bool visible);

    QLabel *title() const { return m_title; }
    PlainButton *clearButton() const { return m_clear; }
    IconButton *sidebarButton() const { return m_sidebar; }
    IconButton *settingsButton() const { return m_settings; }
    IconButton *searchButton() const { return m_search; }
    IconButton *refreshButton() const { return m_refresh; }
    IconButton *closeButton() const { return m_close; }

    static QString hideSidebarToolTip();
    static QString showSidebarToolTip();

Q_SIGNALS:
    void clearClicked();
    void sidebarClicked();
    void settingsClicked();
    void searchClicked();
    void refreshClicked();
    void closeClicked();

private:
    QLabel *m_title;
    PlainButton *m_clear;
    IconButton *m_sidebar;
    IconButton *m_settings;
    IconButton *m_search;
    IconButton *m_refresh;
    IconButton *m_close;
};
