#pragma once

#include "views/components/ThemeColor.h"

#include <QWidget>

class QLabel;
class RoundedPanel;

// The sign-in window's message rows: the success text on top, the error text below, each shown
// only while it is not empty - 14 px text centred on a rounded row (radius 6) tinted with its
// colour at 10 % and outlined in it, 12 px of inner space, 16 px below. Plain text only.
class LoginMessageRows final : public QWidget
{
    Q_OBJECT

public:
    explicit LoginMessageRows(QWidget *parent = nullptr);

    void setMessages(const QString &success, const QString &error);

private:
    struct Row
    {
        QWidget *container = nullptr; // the row with the space below it
        RoundedPanel *panel = nullptr;
        QLabel *label = nullptr;
    };

    Row makeRow();
    static void setRow(const Row &row, const QString &text);
    static void colourRow(const Row &row, ThemeColor::Role role);

    Row m_success;
    Row m_error;
};
