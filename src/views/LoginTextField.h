#pragma once

#include "views/components/RoundedPanel.h"

class QLineEdit;

// The sign-in window's input field: 16 px text in the primary text colour, 16 px of inner space
// on every side, on a rounded surface-coloured rectangle (radius 6) with a 1 px border.
// Return in it starts nothing. Bound both ways by the view: edited() for every keystroke,
// setText() only when the model's value differs, so the cursor never jumps.
class LoginTextField final : public RoundedPanel
{
    Q_OBJECT

public:
    enum class Kind { Plain, Secret };

    LoginTextField(const QString &placeholder, Kind kind, QWidget *parent = nullptr);

    void setText(const QString &text);
    // The verification code: 20 px and centred.
    void setLargeCentredText();

Q_SIGNALS:
    void edited(const QString &text);

private:
    QLineEdit *m_edit;
};
