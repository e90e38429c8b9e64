/*
 * Lays out the hotkey settings window and keeps one selected hotkey text in step with both the
 * recorder box and the preset buttons. Clicking a preset or finishing a recording goes through
 * setSelectedHotkey, which updates the recorder's text and the preset highlight. Save writes that
 * text to the settings, registers it with the hotkey service and then runs the callbacks; the view
 * never closes its own window.
 */
#include "views/HotkeySettingsView.h"

#include "services/AppServices.h"
#include "services/HotkeyService.h"
#include "services/SettingsManager.h"
#include "views/HotkeyButton.h"
#include "views/HotkeyRecorderView.h"
#include "views/components/PlainButton.h"
#include "views/components/LinkButton.h"
#include "views/components/PlainLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/RoundedBox.h"
#include "views/components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 25;
constexpr int kPresetsPerFirstRow = 3;

RoundedBox::Style boxStyle()
{
    return {.shadowOpacity = 0.4};
}

} // namespace

HotkeySettingsView::HotkeySettingsView(AppServices &services, const QString &selectedHotkey, const QStringList &presets,
                                       std::function<void(const QString &)> onSave,
                                       std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_selectedHotkey(selectedHotkey)
    , m_onSave(std::move(onSave))
    , m_onDismiss(std::move(onDismiss))
{
    RoundedBox::prepareWindow(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new RoundedBox(boxStyle(), this);
    box->setHolder(this, kBoxSize);
    outer->addWidget(box);

    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding); // inside the shadow margin
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(plainLabel(QStringLiteral("⌨️ Global Hotkey Settings"), Theme::font(20, QFont::DemiBold),
                                 &Theme::primaryText, box));
    header->addStretch();
    auto *close = PlainButton::closeMark(14, 24, box);
    header->addWidget(close);
    column->addLayout(header);
    column->addSpacing(8);

    column->addWidget(plainLabel(QStringLiteral("Click the box below and press your desired hotkey:"), Theme::font(13),
                                 &Theme::secondaryText, box));
    column->addSpacing(15);

    m_recorder = new HotkeyRecorderView(services, box);
    m_recorder->setCurrentHotkey(m_selectedHotkey);
    column->addWidget(m_recorder, 0, Qt::AlignLeft);
    column->addSpacing(20);

    column->addWidget(plainLabel(QStringLiteral("Or select a preset:"), Theme::font(12), &Theme::secondaryText, box));
    column->addSpacing(10);

    auto *presetRows = new QVBoxLayout;
    presetRows->setSpacing(8);
    QHBoxLayout *row = nullptr;
    for (qsizetype i = 0; i < presets.size(); ++i) {
        // Index 0 opens the first row and index 3 the second, and every later preset joins the
        // second row. Five presets give rows of 3 and 2; seven give 3 and 4. With no presets no
        // row is made, so row is never used while still null.
        if (i == 0 || i == kPresetsPerFirstRow) {
            row = new QHBoxLayout;
            row->setSpacing(8);
            presetRows->addLayout(row);
        }
        auto *button = new HotkeyButton(presets.at(i), box);
        m_presetButtons << button;
        row->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this, button] { setSelectedHotkey(button->hotkey()); });
    }
    for (int i = 0; i < presetRows->count(); ++i)
        static_cast<QHBoxLayout *>(presetRows->itemAt(i)->layout())->addStretch();
    column->addLayout(presetRows);
    column->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch();
    auto *cancel = new LinkButton(QStringLiteral("Cancel"), box);
    buttons->addWidget(cancel, 0, Qt::AlignVCenter);
    buttons->addSpacing(20);
    auto *save = new PrimaryButton(QStringLiteral("Save"), box);
    buttons->addWidget(save, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    connect(close, &QAbstractButton::clicked, this, &HotkeySettingsView::dismiss);
    connect(cancel, &QAbstractButton::clicked, this, &HotkeySettingsView::dismiss);
    connect(save, &QAbstractButton::clicked, this, &HotkeySettingsView::saveAndApply);
    connect(m_recorder, &HotkeyRecorderView::hotkeyRecorded, this, [this](const QString &hotkey) {
        setSelectedHotkey(hotkey);
        // deliver() emits recordingStateChanged(false) before this signal, so the flag ends up
        // false either way.
        m_isRecording = false;
    });
    connect(m_recorder, &HotkeyRecorderView::recordingStateChanged, this,
            [this](bool isRecording) { m_isRecording = isRecording; });
    // Run once more after the buttons exist, so a preset equal to the starting hotkey is shown
    // selected.
    setSelectedHotkey(m_selectedHotkey);
}

void HotkeySettingsView::setSelectedHotkey(const QString &hotkey)
{
    m_selectedHotkey = hotkey;
    m_recorder->setCurrentHotkey(hotkey);
    for (HotkeyButton *button : std::as_const(m_presetButtons))
        button->setSelected(button->hotkey() == hotkey);
}

void HotkeySettingsView::saveAndApply()
{
    const QString hotkey = m_selectedHotkey;
    // The text is stored as it is, empty included. The settings are updated before the hotkey
    // service registers it, and onSave and onDismiss run last, in that order.
    m_services.settings().update([&hotkey](AppSettings &settings) { settings.hotkey = hotkey; });
    m_services.hotkey().registerHotkey(hotkey);
    if (m_onSave)
        m_onSave(hotkey);
    dismiss();
}

void HotkeySettingsView::dismiss()
{
    // Without a callback nothing happens; closing the window is left to the host.
    if (m_onDismiss)
        m_onDismiss();
}
