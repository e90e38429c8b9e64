#pragma once

#include <QAbstractButton>

// A preset of the hotkey settings window: the hotkey text with symbols and no separators
// ("Command + Shift + V" reads "⌘⇧V"), filled with the accent colour when selected, the hover
// surface while the pointer is over it, the surface colour otherwise.
class HotkeyButton final : public QAbstractButton
{
    Q_OBJECT

public:
    HotkeyButton(const QString &hotkey, QWidget *parent = nullptr);

    QString hotkey() const { return m_hotkey; }
    static QString displayTitle(const QString &hotkey);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_hotkey;
    bool m_selected = false;
};
