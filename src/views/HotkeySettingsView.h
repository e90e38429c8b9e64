#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class AppServices;
class HotkeyButton;
class HotkeyRecorderView;

// The hotkey settings window's content: the recorder box, the presets, "Cancel" and "Save".
// "Save" writes the chosen text to the settings file, registers it with the hotkey service,
// hands it to onSave and then calls onDismiss; the other ways out only call onDismiss.
class HotkeySettingsView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kBoxSize{450, 320};

    HotkeySettingsView(AppServices &services, const QString &selectedHotkey, const QStringList &presets,
                       std::function<void(const QString &)> onSave, std::function<void()> onDismiss,
                       QWidget *parent = nullptr);

    QString selectedHotkey() const { return m_selectedHotkey; }
    bool isRecording() const { return m_isRecording; }

    HotkeyRecorderView *recorder() const { return m_recorder; }

private:
    void setSelectedHotkey(const QString &hotkey);
    void saveAndApply();
    void dismiss();

    AppServices &m_services;
    QString m_selectedHotkey;
    bool m_isRecording = false;
    std::function<void(const QString &)> m_onSave;
    std::function<void()> m_onDismiss;
    HotkeyRecorderView *m_recorder = nullptr;
    QList<HotkeyButton *> m_presetButtons;
};
