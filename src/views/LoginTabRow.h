#pragma once

#include <QWidget>

class PlainButton;
class QLabel;

// The "Login" / "Register" tabs: two halves, each its title (18 px; semibold accent when
// selected, regular secondary text otherwise) over a 60 x 3 bar that is accent when selected
// and clear otherwise, 8 px apart. The selected tab is disabled; the other emits its signal.
class LoginTabRow final : public QWidget
{
    Q_OBJECT

public:
    enum class Tab { Login, Register };

    LoginTabRow(Tab selected, QWidget *parent = nullptr);

    PlainButton *button(Tab tab) const;

Q_SIGNALS:
    void loginClicked();
    void registerClicked();

private:
    void styleTabs();
    struct TabParts
    {
        PlainButton *button = nullptr;
        QLabel *title = nullptr;
        QWidget *bar = nullptr;
    };

    TabParts makeTab(const QString &title);

    Tab m_selected;
    TabParts m_login;
    TabParts m_register;
};
