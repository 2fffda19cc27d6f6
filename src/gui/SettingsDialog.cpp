/*
 * Builds the settings dialog from three group boxes and a profile row, arranges the boxes to fit
 * the screen, and fills it from a SettingsEditor. Every control passes each change straight to the
 * matching SettingsEditor method. load runs after all connections, so filling the controls also
 * forwards every loaded value that differs from a control's initial state. OK calls ok_Click and
 * then accepts; any other close only rejects.
 */
#include "gui/SettingsDialog.h"

#include "config/Settings.h"
#include "gui/DialogParts.h"
#include "tools/SettingsEditor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Longest entries allowed: two characters for the repeat timer (up to 99) and three for the
// watchdog minutes (up to 999).
constexpr int kDoppeltTLength = 2;
constexpr int kWatchdogTimerLength = 3;

QCheckBox *addCheck(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLineEdit *addEntry(QFormLayout *form, const char *name, const QString &label)
{
    // The entry takes the form's parent widget, so each form must already be added to its box's
    // layout before addEntry is called, as both builders do.
    auto *entry = new QLineEdit(form->parentWidget());
    entry->setObjectName(QLatin1String(name));
    form->addRow(label, entry);
    return entry;
}

} // namespace

SettingsDialog::SettingsDialog(SettingsEditor &editor, QWidget *parent)
    : QDialog(parent)
    , m_editor(editor)
{
    setObjectName(QStringLiteral("frmEinstellungen"));
    setWindowTitle(QStringLiteral("Einstellungen"));

    // Built in the order of the keyboard: the frames, then the profile row.
    const QList<QWidget *> frames {buildErfassung(), buildIsdn(), buildWatchdog()};
    auto *layout = new QVBoxLayout(this);
    m_frames = new QGridLayout;
    layout->addLayout(m_frames);
    layout->addWidget(buildProfileRow());
    setFixedBorder(*this);
    // Arranged after the profile row is added, so the measured width includes the whole dialog.
    arrangeFrames(frames);
    // Loading comes last, once every control and connection exists.
    load();
}

void SettingsDialog::arrangeFrames(const QList<QWidget *> &frames)
{
    // What a window manager's frame takes of the screen's width.
    constexpr int kWindowFrame = 16;
    // On a 1920 px wide screen the dialog may take 1904 px.
    const int room = screen()->availableGeometry().width() - kWindowFrame;
    // Side by side where the screen is wide enough, else two above one, else one above the
    // other; the frames keep their order, left to right and top to bottom.
    for (qsizetype perRow = frames.size(); perRow > 0; --perRow) {
        for (qsizetype i = 0; i < frames.size(); ++i) {
            // The frame is taken out before it is placed again, so the grid never holds it twice.
            m_frames->removeWidget(frames.at(i));
            const int row = static_cast<int>(i / perRow);
            const int column = static_cast<int>(i % perRow);
            const bool last = i == frames.size() - 1;
            const int span = last ? static_cast<int>(perRow) - column : 1;
            m_frames->addWidget(frames.at(i), row, column, 1, span);
        }
        // The layout is invalidated so that its size hint reflects the new placement.
        layout()->invalidate();
        if (layout()->sizeHint().width() <= room)
            return;
    }
}

QWidget *SettingsDialog::buildErfassung()
{
    QGroupBox *box = addFrame(this, "Frame_Erfassung", QStringLiteral("Erfassung"));
    auto *column = new QVBoxLayout(box);
    m_Backup_check = addCheck(box, "Backup_check", QStringLiteral(".bak von Daten  speichern"));
    m_LL_Bestaetigung =
        addCheck(box, "LL_Bestaetigung_", QStringLiteral("der Lichtrufanlage Bestätigung senden"));
    m_Doppelte_R = addCheck(box, "Doppelte_R_", QStringLiteral("doppelte Rufe verhindern"));
    column->addWidget(m_Backup_check);
    column->addWidget(m_LL_Bestaetigung);
    column->addWidget(m_Doppelte_R);
    auto *form = new QFormLayout;
    column->addLayout(form);
    m_Doppelt_T = addEntry(form, "Doppelt_T_", QStringLiteral("Timer für Ruf wieder annehmen"));
    m_Doppelt_T->setMaxLength(kDoppeltTLength);
    m_k_zimmernr = addEntry(form, "k_zimmernr", QStringLiteral("kleinste Zimmernummer"));
    m_g_zimmernr = addEntry(form, "g_zimmernr", QStringLiteral("größte   Zimmernummer"));

    connect(m_Backup_check, &QCheckBox::toggled, this,
        [this](bool ticked) { m_editor.Backup_check(ticked); });
    connect(m_LL_Bestaetigung, &QCheckBox::toggled, this,
        [this](bool ticked) { m_editor.LL_Bestaetigung(ticked); });
    connect(m_Doppelte_R, &QCheckBox::toggled, this, [this](bool ticked) {
        m_editor.Doppelte_R(ticked);
        // The timer entry is usable only while repeated calls are blocked.
        m_Doppelt_T->setEnabled(ticked);
    });
    connect(m_Doppelt_T, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_editor.Doppelt_T(text); });
    connect(m_k_zimmernr, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_editor.k_zimmernr(text); });
    connect(m_g_zimmernr, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_editor.g_zimmernr(text); });
    return box;
}

QWidget *SettingsDialog::buildIsdn()
{
    QGroupBox *box = addFrame(this, "Frame_ISDN", QStringLiteral("ISDN"));
    auto *column = new QVBoxLayout(box);
    auto *form = new QFormLayout;
    column->addLayout(form);
    m_wahlstring_plus =
        addEntry(form, "wahlstring_plus", QStringLiteral("zur wählende Nummer addieren"));
    m_MSN1 = addEntry(form, "MSN1_", QStringLiteral("MSN 1"));
    m_MSN2 = addEntry(form, "MSN2_", QStringLiteral("MSN 2"));
    m_Stoe_Ziel = addEntry(form, "Stoe_Ziel_", QStringLiteral("Rufziel bei Störung"));
    m_Null_vorne = addCheck(box, "Null_vorne_", QStringLiteral("Führende Null zulassen"));
    column->addWidget(m_Null_vorne);

    connect(m_wahlstring_plus, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_editor.wahlstring_plus(text); });
    connect(m_MSN1, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_editor.MSN1_(text); });
    connect(m_MSN2, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_editor.MSN2_(text); });
    connect(m_Stoe_Ziel, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_editor.Stoe_Ziel(text); });
    connect(m_Null_vorne, &QCheckBox::toggled, this,
        [this](bool ticked) { m_editor.Null_vorne(ticked); });
    return box;
}

QWidget *SettingsDialog::buildWatchdog()
{
    QGroupBox *box = addFrame(this, "Frame_Watchdog", QStringLiteral("Watchdog"));
    auto *column = new QVBoxLayout(box);
    auto *form = new QFormLayout;
    column->addLayout(form);
    m_Check_watchdog = new QCheckBox(box);
    m_Check_watchdog->setObjectName(QStringLiteral("Check_watchdog"));
    form->addRow(QStringLiteral("Watchdog  Ein/Aus"), m_Check_watchdog);
    m_Watchdog_Timer = addEntry(form, "Watchdog_Timer_", QStringLiteral("Watchdog abgelaufen"));
    m_Watchdog_Timer->setMaxLength(kWatchdogTimerLength);
    m_Check_restart = new QCheckBox(box);
    m_Check_restart->setObjectName(QStringLiteral("Check_restart"));
    form->addRow(QStringLiteral("autom. PC Neustart (Win95 48Tage Prob.)"), m_Check_restart);
    auto *restartTest = new QPushButton(QStringLiteral("Neustart testen"), box);
    restartTest->setObjectName(QStringLiteral("Command2"));
    restartTest->setAutoDefault(false);
    column->addWidget(restartTest);

    connect(m_Check_watchdog, &QCheckBox::toggled, this,
        [this](bool ticked) { m_editor.Check_watchdog(ticked); });
    connect(m_Watchdog_Timer, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_editor.Watchdog_Timer(text); });
    connect(m_Check_restart, &QCheckBox::toggled, this,
        [this](bool ticked) { m_editor.Check_restart(ticked); });
    // The restart test runs in the editor, and the dialog stays open.
    connect(restartTest, &QPushButton::clicked, this, [this] { m_editor.Command2_Click(); });
    return box;
}

QWidget *SettingsDialog::buildProfileRow()
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(QStringLiteral("aktives Profile -->"), row));
    m_Text_aktives_prf = new QLineEdit(row);
    m_Text_aktives_prf->setObjectName(QStringLiteral("Text_aktives_prf"));
    disableReadably(m_Text_aktives_prf);
    line->addWidget(m_Text_aktives_prf, 1);
    auto *choose = new QPushButton(QStringLiteral(".."), row);
    choose->setObjectName(QStringLiteral("neues_prf"));
    choose->setAutoDefault(false);
    line->addWidget(choose);
    auto *ok = new QPushButton(QStringLiteral("OK"), row);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    line->addWidget(ok);

    connect(choose, &QPushButton::clicked, this, [this] {
        // An empty result from the profile choice leaves the shown profile as it was.
        if (const auto name = m_editor.neues_prf_Click())
            m_Text_aktives_prf->setText(*name);
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        // ok_Click runs first, then the dialog closes whatever it did.
        m_editor.ok_Click();
        accept();
    });
    return row;
}

void SettingsDialog::load()
{
    // prepareOpening runs before the settings are read. Its result, not a Settings field, fills
    // the timer entry in minutes.
    const int doppeltMinuten = m_editor.prepareOpening();
    const Settings &s = m_editor.settings();
    m_Backup_check->setChecked(s.Backup_bak);
    m_Text_aktives_prf->setText(s.aktives_Profil);
    // Only the value 1 ticks these boxes; any other value leaves them unticked.
    m_Check_restart->setChecked(s.Neustart_Ein == 1);
    m_Check_watchdog->setChecked(s.Watchdog_Ein == 1);
    m_Null_vorne->setChecked(s.Null_vorne == 1);
    m_MSN1->setText(QString::number(s.MSN1));
    m_MSN2->setText(QString::number(s.MSN2));
    m_k_zimmernr->setText(QString::number(s.Zimmernr_min));
    m_g_zimmernr->setText(QString::number(s.Zimmernr_max));
    m_wahlstring_plus->setText(s.Wahl_Zusatz);
    m_Stoe_Ziel->setText(s.Stoer_Ziel);
    m_Watchdog_Timer->setText(QString::number(s.Watchdog_Minuten));
    m_Doppelte_R->setChecked(s.Doppelt_Sperre > 0);
    // Set after the checkbox: a zero value fires no toggle because the box starts unticked, so the
    // entry's state is set here directly.
    m_Doppelt_T->setEnabled(s.Doppelt_Sperre != 0);
    m_Doppelt_T->setText(QString::number(doppeltMinuten));
    m_LL_Bestaetigung->setChecked(s.LL_Quittung == 1);
}

void openSettingsDialog(SettingsEditor &editor, QWidget *parent)
{
    // The dialog lives on the stack, and exec blocks until it closes.
    SettingsDialog dialog(editor, parent);
    centreDialog(dialog);
    dialog.exec();
}
