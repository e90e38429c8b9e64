/*
 * Builds the settings window inside a rounded box, from account and toggle rows down to device
 * info, about, an optional support card and logout, and mirrors a SettingsViewModel. Values flow
 * in two separate directions: the model's changed signal runs showValues, which writes labels and
 * switch states with the switches' signals blocked, while each switch's toggled signal goes to a
 * model setter. A dark-mode flip replaces the whole content widget through buildContent, then
 * reloads. The hotkey editor runs in its own modal panel after this window closes, bridged by a
 * timer and QPointers.
 */
#include "views/SettingsView.h"

#include "services/AppServices.h"
#include "core/AppConfig.h"
#include "services/AuthService.h"
#include "services/SettingsManager.h"
#include "viewmodels/SettingsViewModel.h"
#include "views/components/ColorHex.h"
#include "views/components/KeyablePanel.h"
#include "views/components/ModalLoop.h"
#include "views/components/PlainButton.h"
#include "views/components/PlainLabel.h"
#include "views/components/RoundedBox.h"
#include "views/components/RoundedPanel.h"
#include "views/components/ScreenFit.h"
#include "views/components/Theme.h"
#include "views/components/ThemeManager.h"
#include "views/components/ToggleSwitch.h"
#include "views/HotkeySettingsView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Used as kPadding - 1 because the box layout already adds 1 px, so the content lands 25 px in
// from the box's edge.
constexpr int kPadding = 25;
// Every row's icon sits centred in a column this wide, so all the titles start at the same x.
constexpr int kIconColumnWidth = 40;
constexpr int kRowPadding = 15;

RoundedBox::Style boxStyle()
{
    return {.shadowOpacity = 0.4};
}

QLabel *caption(const QString &text)
{
    return plainLabel(text, Theme::font(11), &Theme::secondaryText);
}

QLabel *value(const QString &text)
{
    return plainLabel(text, Theme::font(15, QFont::Medium), &Theme::primaryText);
}

// The device identifier fits on one line; a longer one loses its middle, never its ends.
class MiddleElidedLabel final : public QLabel
{
public:
    using QLabel::QLabel;

    void setFullText(const QString &text)
    {
        m_fullText = text;
        setToolTip(QString());
        elide();
    }

    // A zero minimum width lets the layout narrow the label below its text; without it the text
    // would never need eliding.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Re-elided from m_fullText at each new width, so widening the window brings back
        // characters cut earlier.
        elide();
    }

private:
    // ElideMiddle keeps both ends of the identifier and puts the ellipsis in between.
    void elide() { setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, width())); }

    QString m_fullText;
};

} // namespace

const QStringList &SettingsView::hotkeyPresets()
{
    // Built once, on first call; the returned reference stays valid for the rest of the program.
    static const QStringList presets{
        QStringLiteral("Command + Shift + V"), QStringLiteral("Command + Shift + C"),
        QStringLiteral("Command + Option + V"), QStringLiteral("Control + Shift + V"),
        QStringLiteral("Control + Option + V"),
    };
    return presets;
}

SettingsView::SettingsView(AppServices &services, std::function<void()> onLogout, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_model(new SettingsViewModel(services.settings(), services.auth(), ThemeManager::shared(),
                                    services.config(), services.urlOpener(), this))
{
    // The logout button calls the model's logout, which calls this callback.
    m_model->setOnLogout(std::move(onLogout));
    RoundedBox::prepareWindow(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new RoundedBox(boxStyle(), this);
    box->setHolder(this, kBoxSize);
    m_box = box;
    outer->addWidget(m_box);
    auto *boxLayout = new QVBoxLayout(m_box);
    // One point inside the border, so the content never paints over it.
    boxLayout->setContentsMargins(1, 1, 1, 1); // inside the shadow margin
    buildContent();
    // One-way: the model's state reaches the widgets here, and the widgets reach the model only
    // through their connected setters.
    connect(m_model, &SettingsViewModel::changed, this, &SettingsView::showValues);

    // The colours follow a theme change by themselves; the window is still built anew then,
    // from the top, as when it opens.
    connect(&ThemeManager::shared(), &ThemeManager::isDarkModeChanged, this, [this](bool isDarkMode) {
        // Skips a signal for the mode the content was already built in, so a repeated notice
        // causes no rebuild.
        if (isDarkMode == m_builtForDarkMode)
            return;
        buildContent();
        loadSettings();
    });
}

void SettingsView::showEvent(QShowEvent *event)
{
    // Loads on every show, so values changed while the window was closed appear when it opens.
    QWidget::showEvent(event);
    loadSettings();
}

void SettingsView::buildContent()
{
    // Recorded before building so the theme handler can compare against the mode this content was
    // built in.
    m_builtForDarkMode = ThemeManager::shared().isDarkMode();
    if (m_content) {
        // Built anew from a switch's own signal: the old widgets go once it has returned.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(m_box);
    m_box->layout()->addWidget(m_content);
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new QHBoxLayout;
    // Top and sides are 1 px short because of the box layout's 1 px margin, landing at 20 and 25.
    header->setContentsMargins(kPadding - 1, 20 - 1, kPadding - 1, 15);
    header->setSpacing(0);
    header->addWidget(plainLabel(QStringLiteral("Settings"), Theme::font(22, QFont::DemiBold), &Theme::primaryText));
    header->addStretch();
    auto *close = new PlainButton;
    close->setObjectName(QStringLiteral("close"));
    auto *closeFace = new QHBoxLayout(close);
    closeFace->setContentsMargins(0, 0, 0, 0);
    closeFace->addWidget(close->adopt(plainLabel(QStringLiteral("✕"), Theme::font(18), &Theme::secondaryText)));
    header->addWidget(close);
    connect(close, &QAbstractButton::clicked, this, &SettingsView::closeWindow);
    stack->addLayout(header);

    m_scrollArea = new QScrollArea;
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    // Styled again on each rebuild, since each build makes a new scroll area.
    Theme::styleScrollBar(m_scrollArea->verticalScrollBar());
    auto *scrolled = new QWidget;
    scrolled->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(scrolled);
    column->setContentsMargins(kPadding - 1, 0, kPadding - 1, kPadding - 1);
    column->setSpacing(0);

    sectionHeader(column, QStringLiteral("Account"));
    QVBoxLayout *account = infoCard(column);
    account->addWidget(caption(QStringLiteral("Email")));
    m_emailLabel = value(QString());
    account->addWidget(m_emailLabel);
    divider(column, 25);

    // The subtitle label comes back through the last argument, so showValues can write "Current: "
    // and the hotkey into it.
    settingRow(column, QStringLiteral("⌨"), colorFromHex(u"#2ecc71"), QStringLiteral("Shortcut Settings"),
               QString(), QStringLiteral("shortcutSettings"), [this] { openHotkeySettings(); },
               &m_shortcutSubtitle);
    m_autoStartSwitch = settingToggleRow(column, QStringLiteral("⏻"), colorFromHex(u"#27ae60"),
                                         QStringLiteral("Launch on Start"),
                                         QStringLiteral("Start Zelmio automatically when system boots"),
                                         QStringLiteral("launchOnStart"));
    m_hideAfterPasteSwitch = settingToggleRow(column, QStringLiteral("👁"), colorFromHex(u"#9b59b6"),
                                              QStringLiteral("Hide After Paste"),
                                              QStringLiteral("Automatically hide window after pasting"),
                                              QStringLiteral("hideAfterPaste"));
    m_alwaysOnTopSwitch = settingToggleRow(column, QStringLiteral("📌"), colorFromHex(u"#2980b9"),
                                           QStringLiteral("Always On Top"),
                                           QStringLiteral("Keep Zelmio above other windows"),
                                           QStringLiteral("alwaysOnTop"));
    m_darkModeSwitch = settingToggleRow(column, QStringLiteral("🌙"), colorFromHex(u"#3498db"),
                                        QStringLiteral("Dark Mode"),
                                        QStringLiteral("Switch between dark and light theme"),
                                        QStringLiteral("darkMode"));
    // A Theme role here, unlike the fixed colours above, so the icon follows the theme.
    settingRow(column, QStringLiteral("🗑"), &Theme::danger, QStringLiteral("Clear Cache"),
               QStringLiteral("Clear all cached data and images"), QStringLiteral("clearCache"),
               [this] { m_model->clearCache(); });
    // Connected before showValues runs at the end of the build; that call blocks these signals, so
    // the first setChecked calls reach no setter.
    connect(m_autoStartSwitch, &QAbstractButton::toggled, m_model, &SettingsViewModel::setAutoStart);
    connect(m_hideAfterPasteSwitch, &QAbstractButton::toggled, m_model, &SettingsViewModel::setHideAfterPaste);
    connect(m_alwaysOnTopSwitch, &QAbstractButton::toggled, m_model, &SettingsViewModel::setAlwaysOnTop);
    connect(m_darkModeSwitch, &QAbstractButton::toggled, m_model, &SettingsViewModel::setDarkMode);
    divider(column, 20);

    sectionHeader(column, QStringLiteral("Device Information"));
    QVBoxLayout *device = infoCard(column);
    device->addWidget(caption(QStringLiteral("Device ID")));
    auto *deviceId = new MiddleElidedLabel;
    // Plain text, so the identifier is never read as markup.
    deviceId->setTextFormat(Qt::PlainText);
    QFont monospace = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A pixel size fixes the height at 13 px whatever the system's point size for the fixed font.
    monospace.setPixelSize(13);
    deviceId->setFont(monospace);
    Theme::setForeground(deviceId, &Theme::secondaryText);
    m_deviceIdLabel = deviceId;
    device->addWidget(deviceId);
    device->addSpacing(4);
    device->addWidget(caption(QStringLiteral("Unique device identifier, generated on first launch.")));
    divider(column, 25);

    sectionHeader(column, QStringLiteral("About"));
    QVBoxLayout *about = infoCard(column);
    about->addWidget(caption(QStringLiteral("Zelmio")));
    m_versionLabel = value(QString());
    about->addWidget(m_versionLabel);

    // A build without a support address has nothing to offer here: no empty card, no dead link.
    if (!m_model->supportEmail().isEmpty())
        addSupportSection(column);

    column->addSpacing(40);
    auto *logout = new PlainButton;
    logout->setObjectName(QStringLiteral("logout"));
    logout->setPanel(6, &Theme::danger, QColor());
    auto *logoutFace = new QHBoxLayout(logout);
    logoutFace->setContentsMargins(0, 12, 0, 12);
    auto *logoutLabel = logout->adopt(plainLabel(QStringLiteral("Logout"), Theme::font(16, QFont::DemiBold), Qt::white));
    logoutLabel->setAlignment(Qt::AlignCenter);
    logoutFace->addWidget(logoutLabel);
    column->addWidget(logout);
    connect(logout, &QAbstractButton::clicked, m_model, &SettingsViewModel::logout);

    m_scrollArea->setWidget(scrolled);
    // setWidget() turns background filling on, so it is switched off again and the box draws the
    // background.
    scrolled->setAutoFillBackground(false);
    stack->addWidget(m_scrollArea, 1);
    // The new widgets take the model's current values without waiting for the next changed signal.
    showValues();
}

void SettingsView::addSupportSection(QVBoxLayout *column)
{
    column->addSpacing(20);
    sectionHeader(column, QStringLiteral("Support"));
    QVBoxLayout *support = infoCard(column);
    support->addWidget(caption(QStringLiteral("Email")));
    auto *supportLink = new PlainButton;
    supportLink->setObjectName(QStringLiteral("supportEmail"));
    auto *supportFace = new QHBoxLayout(supportLink);
    supportFace->setContentsMargins(0, 0, 0, 0);
    supportFace->addWidget(supportLink->adopt(
        plainLabel(m_model->supportEmail(), Theme::font(15, QFont::Medium), &Theme::accent)));
    support->addWidget(supportLink, 0, Qt::AlignLeft);
    connect(supportLink, &QAbstractButton::clicked, this, &SettingsView::openSupportEmail);
}

void SettingsView::sectionHeader(QVBoxLayout *column, const QString &title)
{
    column->addWidget(plainLabel(title, Theme::font(12), &Theme::secondaryText));
    column->addSpacing(10);
}

// The card joins the column at once, so the order of calls decides the order on screen. The caller
// fills the returned inner layout.
QVBoxLayout *SettingsView::infoCard(QVBoxLayout *column)
{
    auto *card = new RoundedPanel(8);
    card->setColors(&Theme::surface, QColor());
    auto *content = new QVBoxLayout(card);
    content->setContentsMargins(15, 15, 15, 15);
    content->setSpacing(4);
    column->addWidget(card);
    return content;
}

// The whole row is one button, and clicking anywhere on it runs action. subtitleLabel may be null
// for rows whose subtitle never changes.
void SettingsView::settingRow(QVBoxLayout *column, const QString &icon, const ThemeColor &iconColor,
                              const QString &title, const QString &subtitle, const QString &name,
                              std::function<void()> action, QLabel **subtitleLabel)
{
    auto *row = new PlainButton;
    row->setObjectName(name);
    auto *face = new QHBoxLayout(row);
    face->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    face->setSpacing(0);
    auto *iconLabel = row->adopt(plainLabel(icon, Theme::font(20), iconColor));
    iconLabel->setFixedWidth(kIconColumnWidth);
    iconLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    face->addWidget(iconLabel, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(row->adopt(plainLabel(title, Theme::font(15, QFont::Medium), &Theme::primaryText)));
    QLabel *sub = row->adopt(plainLabel(subtitle, Theme::font(12), &Theme::secondaryText));
    texts->addWidget(sub);
    face->addLayout(texts);
    face->addStretch();
    column->addWidget(row);
    if (subtitleLabel)
        *subtitleLabel = sub;
    // action is moved into the lambda, so the connection owns it for the row's lifetime.
    connect(row, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

ToggleSwitch *SettingsView::settingToggleRow(QVBoxLayout *column, const QString &icon, const ThemeColor &iconColor,
                                             const QString &title, const QString &subtitle, const QString &name)
{
    // A plain widget: only the returned switch reacts to clicks, and the caller connects it.
    auto *row = new QWidget;
    auto *face = new QHBoxLayout(row);
    // The switch rows are padded where they are used; all of them by the same measure.
    face->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    face->setSpacing(0);
    auto *iconLabel = plainLabel(icon, Theme::font(20), iconColor);
    iconLabel->setFixedWidth(kIconColumnWidth);
    iconLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    face->addWidget(iconLabel, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, Theme::font(15, QFont::Medium), &Theme::primaryText));
    texts->addWidget(plainLabel(subtitle, Theme::font(12), &Theme::secondaryText));
    face->addLayout(texts);
    face->addStretch();
    auto *toggle = new ToggleSwitch;
    toggle->setObjectName(name);
    face->addWidget(toggle, 0, Qt::AlignTop);
    column->addWidget(row);
    return toggle;
}

// Padding goes on both sides of the 1 px line; for example, divider(column, 25) takes 25 + 1 + 25
// = 51 px.
void SettingsView::divider(QVBoxLayout *column, int padding)
{
    column->addSpacing(padding);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    Theme::setBackground(line, &Theme::border);
    column->addWidget(line);
    column->addSpacing(padding);
}

// Puts the state on the widgets without running any change action.
void SettingsView::showValues()
{
    m_emailLabel->setText(m_model->email());
    m_shortcutSubtitle->setText(QStringLiteral("Current: ") + m_model->currentHotkey());
    // buildContent always creates m_deviceIdLabel as a MiddleElidedLabel, so this cast matches the
    // object.
    static_cast<MiddleElidedLabel *>(m_deviceIdLabel)->setFullText(m_model->deviceId());
    m_versionLabel->setText(QStringLiteral("Version ") + m_model->version());
    const std::pair<ToggleSwitch *, bool> switches[] = {
        {m_autoStartSwitch, m_model->autoStart()},
        {m_hideAfterPasteSwitch, m_model->hideAfterPaste()},
        {m_alwaysOnTopSwitch, m_model->alwaysOnTop()},
        {m_darkModeSwitch, m_model->isDarkMode()},
    };
    for (const auto &[toggle, on] : switches) {
        // Without the blocker, setChecked would emit toggled and call the setter, writing the
        // loaded value straight back.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(on);
    }
}

void SettingsView::loadSettings()
{
    // Every switch takes its stored value before any change action can run: opening the window
    // writes nothing, and never a value the user did not choose.
    m_model->load();
}

QString SettingsView::currentHotkey() const
{
    return m_model->currentHotkey();
}

void SettingsView::openHotkeySettings()
{
    // The running modal loop is stopped first. The window close and the hotkey panel come later,
    // from the timer, once this call has returned.
    ModalLoop::stop();
    const QPointer<QWidget> settingsWindow = window();
    const QPointer<SettingsView> self = this;
    // Copied now, so the timer does not need this view to still exist.
    const QString currentHotkey = m_model->currentHotkey();
    // The settings panel is forgotten by its opener once its loop has returned; by the time
    // this runs it may be gone already.
    QTimer::singleShot(m_handOverDelay, qApp, [&services = m_services, settingsWindow, self, currentHotkey] {
        if (settingsWindow)
            settingsWindow->close();
        runHotkeySettings(services, currentHotkey, self);
    });
}

void SettingsView::runHotkeySettings(AppServices &services, const QString &currentHotkey,
                                     QPointer<SettingsView> settings)
{
    // The panel lives on the stack; ModalLoop::run returns after dismiss stops the loop, and the
    // panel is destroyed as this function ends.
    KeyablePanel panel;
    panel.setFloating(true);
    const auto dismiss = [&panel] {
        ModalLoop::stop();
        panel.close();
    };
    // A chosen hotkey reaches the model only while the settings view still exists; otherwise it is
    // dropped.
    const auto save = [settings](const QString &hotkey) {
        if (settings)
            settings->m_model->setCurrentHotkey(hotkey);
    };
    panel.setContent(new HotkeySettingsView(services, currentHotkey, hotkeyPresets(), save, dismiss));
    panel.adjustSize();
    ScreenFit::centre(&panel);
    ModalLoop::run(&panel);
}

void SettingsView::closeWindow()
{
    // The modal loop is stopped before the window closes, in the same order as openHotkeySettings.
    ModalLoop::stop();
    window()->close();
}

void SettingsView::openSupportEmail()
{
    m_model->openSupportEmail();
}
