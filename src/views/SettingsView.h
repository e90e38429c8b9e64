#pragma once

#include <QString>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class SettingsViewModel;
class ThemeColor;
class ToggleSwitch;

// The settings window's content, drawn from its SettingsViewModel: account, shortcut, the four
// switches, "Clear Cache", device information, version, support link and "Logout", on its own
// rounded box.
//
// loadSettings() runs each time the view is shown; the switches take the stored values without
// running their change actions. A theme change builds the content anew (scrolled to the top).
class AppServices;

class SettingsView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kBoxSize{500, 650};
    static constexpr std::chrono::milliseconds kDefaultHandOverDelay{100};

    // The hotkey settings window's presets, in the order it offers them.
    static const QStringList &hotkeyPresets();

    SettingsView(AppServices &services, std::function<void()> onLogout, QWidget *parent = nullptr);

    void loadSettings();

    // The shortcut row: ends the modal loop; after the hand-over delay closes the settings
    // window and runs the hotkey settings window modally. The settings window does not return.
    void openHotkeySettings();
    void closeWindow();
    void openSupportEmail();

    SettingsViewModel &model() const { return *m_model; }
    QString currentHotkey() const;
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // Tests hand over without waiting.
    void setHandOverDelay(std::chrono::milliseconds delay) { m_handOverDelay = delay; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildContent();
    void showValues();

    void sectionHeader(QVBoxLayout *column, const QString &title);
    void addSupportSection(QVBoxLayout *column);
    QVBoxLayout *infoCard(QVBoxLayout *column);
    void settingRow(QVBoxLayout *column, const QString &icon, const ThemeColor &iconColor,
                    const QString &title, const QString &subtitle, const QString &name,
                    std::function<void()> action, QLabel **subtitleLabel = nullptr);
    ToggleSwitch *settingToggleRow(QVBoxLayout *column, const QString &icon, const ThemeColor &iconColor,
                                   const QString &title, const QString &subtitle, const QString &name);
    void divider(QVBoxLayout *column, int padding);

    static void runHotkeySettings(AppServices &services, const QString &currentHotkey, QPointer<SettingsView> settings);

    AppServices &m_services;
    SettingsViewModel *m_model = nullptr;
    std::chrono::milliseconds m_handOverDelay = kDefaultHandOverDelay;
    bool m_builtForDarkMode = true;

    QWidget *m_box = nullptr;
    QWidget *m_content = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QLabel *m_emailLabel = nullptr;
    QLabel *m_shortcutSubtitle = nullptr;
    QLabel *m_deviceIdLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
    ToggleSwitch *m_autoStartSwitch = nullptr;
    ToggleSwitch *m_hideAfterPasteSwitch = nullptr;
    ToggleSwitch *m_alwaysOnTopSwitch = nullptr;
    ToggleSwitch *m_darkModeSwitch = nullptr;
};
