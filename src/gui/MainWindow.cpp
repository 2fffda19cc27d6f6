/*
 * Builds the program's main window from the parts it is given and connects each widget to them.
 * The read-only boxes, the two call-memory frames, the record list grid and the status bar panels
 * follow the parts' signals. The menus either call a part directly or emit a request signal once
 * the login allows it. Positions and sizes are given in twips and converted with px. Check marks
 * that mirror a port state are reset on every click and set only from the parts' signals or from
 * setDtrChecked, and resizeEvent keeps the grid filling the area below the boxes.
 */
#include "gui/MainWindow.h"

#include "common/ControlNames.h"
#include "config/Settings.h"
#include "config/SettingsFile.h"
#include "gui/DialerWindow.h"
#include "gui/DialogParts.h"
#include "gui/WindowCentring.h"
#include "intake/CallMemory.h"
#include "intake/CallMemoryCommands.h"
#include "intake/Decoder.h"
#include "intake/ReceiveEngine.h"
#include "intake/SerialLink.h"
#include "journal/RecordList.h"
#include "lifecycle/Lifecycle.h"
#include "supervision/OperatorLogin.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>

#include <algorithm>
#include <array>

namespace {

// The fixed factor between twips and pixels, used for every position in this window.
constexpr int kTwipsPerPixel = 15;

// Rounds to the nearest pixel: px(1750) = 1757 / 15 = 117, and px(10020) = 10027 / 15 = 668.
constexpr int px(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

QRect pxRect(int left, int top, int width, int height)
{
    return {px(left), px(top), px(width), px(height)};
}

// The top of the record list in twips, used both when the window is laid out and when it is
// resized.
constexpr int kGridTop = 1750;
// Twips taken off the window width for the grid's column; px(100) is 7 pixels.
constexpr int kColumnWidthLoss = 100;

// The record list's back colours, as the item views read them.
class RecordListColours final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the background role is replaced; every other role passes straight through the identity
    // proxy.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::BackgroundRole)
            return QIdentityProxyModel::data(index, role);
        const uint rgb = QIdentityProxyModel::data(index, RecordList::ColourRole).toUInt();
        // A value of zero gives an empty variant, which leaves the view's own background for that
        // cell. Any other value is read as an RGB value with full opacity.
        if (rgb == 0)
            return {};
        return QBrush(QColor::fromRgb(rgb));
    }
};

void paint(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    // Works on a copy of the palette and sets it back, since a widget's palette changes only
    // through setPalette.
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void tipBackground(QWidget *widget)
{
    // The box's base colour becomes the tool-tip background colour of its current palette.
    paint(widget, QPalette::Base, widget->palette().color(QPalette::ToolTipBase));
}

// The width a box needs to show the longest of the texts whole, with its frame and margins.
int boxWidthFor(const QLineEdit *box, const QStringList &texts)
{
    int widest = 0;
    for (const QString &text : texts)
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(text));
    // The text margins and contents margins are added to the width of the text on both sides.
    const QMargins text = box->textMargins() + box->contentsMargins();
    // QLineEdit keeps 2 pixels between its frame and its text on either side.
    constexpr int kLineEditMargin = 2;
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    const QSize content(widest + text.left() + text.right() + 2 * kLineEditMargin, box->height());
    // The style adds its frame around the content size; the box's current height is passed through
    // unchanged.
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, box).width();
}

// "Rufzähler " with each month's name.
QStringList counterCaptions()
{
    // The standalone form of each month's name is used, since the name follows the caption and is
    // not part of a date.
    const QLocale german(QLocale::German);
    QStringList captions;
    for (int month = 1; month <= 12; ++month)
        captions << QStringLiteral("Rufzähler ") + german.standaloneMonthName(month);
    return captions;
}

QLineEdit *addBox(
    QWidget *client, const QString &name, const QRect &place, const QString &text = {})
{
    auto *box = new QLineEdit(text, client);
    box->setObjectName(name);
    box->setGeometry(place);
    // Every box is read-only; the caller also disables some of them with disableReadably.
    box->setReadOnly(true);
    return box;
}

// Where a call memory's frame stands in the client area and its labels in the frame (twips).
struct CallMemoryLayout
{
    // The top of the frame in the client area, in twips.
    int frameTop;
    // The top of every label inside the frame, in twips.
    int labelTop;
    // The left edge of each slot's label inside the frame, in twips, indexed by slot.
    std::array<int, CallMemory::kSlots> labelLefts;
};

constexpr CallMemoryLayout kMemory1Layout {
    300, 285, {150, 855, 1575, 2310, 3045, 3795, 4530, 5235, 5955, 6690}};
constexpr CallMemoryLayout kMemory2Layout {
    1005, 300, {150, 870, 1590, 2310, 3045, 3795, 4530, 5250, 5970, 6705}};

// The frame "Rufspeicher <index + 1>" with one white label per slot, following the memory.
void addCallMemory(QWidget *client, CallMemory &memory, int index, const CallMemoryLayout &layout)
{
    // Index 0 gives the caption "Rufspeicher 1", the object name Frame1_0 and labels Label2_0,
    // Label2_1 and so on. Index 1 gives "Rufspeicher 2", Frame1_1 and labels Label3_0 onwards.
    auto *frame = new QGroupBox(QStringLiteral("Rufspeicher %1").arg(index + 1), client);
    frame->setObjectName(QStringLiteral("Frame1_%1").arg(index));
    frame->setGeometry(pxRect(30, layout.frameTop, 7515, 720));

    std::array<QLabel *, CallMemory::kSlots> labels {};
    for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
        const auto at = static_cast<std::size_t>(slot);
        auto *label = new QLabel(frame);
        label->setObjectName(QStringLiteral("Label%1_%2").arg(index + 2).arg(slot));
        label->setGeometry(pxRect(layout.labelLefts.at(at), layout.labelTop, 570, 270));
        label->setTextFormat(Qt::PlainText);
        label->setAutoFillBackground(true);
        paint(label, QPalette::Window, Qt::white);
        // Each label starts with the memory's current contents; later changes arrive through
        // slotChanged.
        label->setText(memory.Rufspeicher(slot));
        labels.at(at) = label;
    }
    // The label pointers are copied into the lambda. The frame is the connection's context, so the
    // connection ends when the frame and its labels are destroyed.
    QObject::connect(
        &memory, &CallMemory::slotChanged, frame, [labels](int slot, const QString &room) {
            // A slot outside 0 to kSlots - 1 is ignored rather than used as an array index.
            if (slot >= 0 && slot < CallMemory::kSlots)
                labels.at(static_cast<std::size_t>(slot))->setText(room);
        });
}

template<typename Handler>
QAction *addItem(QMenu *menu, const QString &name, const QString &caption, Handler handler)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    // The menu is the connection's context, so the handler is disconnected along with the menu. A
    // handler may take the checked flag or no argument.
    QObject::connect(item, &QAction::triggered, menu, handler);
    return item;
}

// A menu of the menu bar that the program never shows: part of the window, out of the
// operator's reach.
QMenu *addHiddenMenu(QMenuBar *bar, const QString &name, const QString &caption)
{
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(name);
    // Only the menu's own entry in the bar is hidden; its items are still actions of that menu.
    menu->menuAction()->setVisible(false);
    return menu;
}

} // namespace

MainWindow::MainWindow(Parts parts, QWidget *parent)
    : QMainWindow(parent)
    , m_p(parts)
    , m_to_Modem_send(new DialerWindow(QStringLiteral("to_Modem_send"), this))
    , m_to_Modem_send2(new DialerWindow(QStringLiteral("to_Modem_send2"), this))
    , m_centring(new WindowCentring(*this))
{
    // If the application version is empty, the title shows only the program name.
    const QString version = QCoreApplication::applicationVersion();
    setWindowTitle(
        version.isEmpty() ? QStringLiteral("Telvarin") : QStringLiteral("Telvarin ") + version);
    auto *client = new QWidget(this);
    setCentralWidget(client);
    buildBoxes(client);
    // The two call memories take frame indices 0 and 1, each with its own layout in twips.
    addCallMemory(client, m_p.memory1, 0, kMemory1Layout);
    addCallMemory(client, m_p.memory2, 1, kMemory2Layout);
    buildGrid(client);
    buildStatusBar();
    buildFileMenu();
    buildPortMenu();
    buildHandshakeMenu();
    buildCallMemoryMenus();
    buildProfileMenu();
    buildTrayMenu();
    // The window is sized once every child exists; 10020 x 4920 twips come to 668 x 328 pixels.
    resize(px(10020), px(4920));

    connect(&m_p.lifecycle, &Lifecycle::centreWindowRequested, this, &MainWindow::centreOnScreen);
    connect(&m_p.login, &OperatorLogin::restoreWindowRequested, this, &MainWindow::restoreWindow);
    // Line one's close button is passed to the lifecycle, while line two's close button just hides
    // its window.
    connect(m_to_Modem_send, &DialerWindow::closeRequested, &m_p.lifecycle,
        &Lifecycle::lineOneWindowClosed);
    connect(m_to_Modem_send2, &DialerWindow::closeRequested, m_to_Modem_send2, &QWidget::hide);
}

void MainWindow::buildBoxes(QWidget *client)
{
    auto *Rufzaehler = addBox(client, QStringLiteral("Rufzaehler_"), pxRect(30, 0, 1890, 285),
        QStringLiteral("Rufzähler"));
    Rufzaehler->setAlignment(Qt::AlignRight);
    tipBackground(Rufzaehler);
    disableReadably(Rufzaehler);
    // Wide enough for the longest month's name; the boxes to its right move along.
    const int widening =
        std::max(0, boxWidthFor(Rufzaehler, counterCaptions()) - Rufzaehler->width());
    Rufzaehler->resize(Rufzaehler->width() + widening, Rufzaehler->height());
    const auto place = [widening](int left, int width, int height) {
        return pxRect(left, 0, width, height).translated(widening, 0);
    };

    auto *Erfasst = addBox(client, QStringLiteral("Erfaßt_"), place(1905, 1335, 285));
    disableReadably(Erfasst);

    auto *Text_Watchdog = addBox(client, QStringLiteral("Text_Watchdog"), place(3240, 2055, 285));
    Text_Watchdog->setAlignment(Qt::AlignCenter);
    tipBackground(Text_Watchdog);

    auto *Text1 = addBox(
        client, QStringLiteral("Text1"), place(5295, 1215, 288), QStringLiteral("Erkennungz."));
    Text1->setAlignment(Qt::AlignRight);
    tipBackground(Text1);
    paint(Text1, QPalette::Text, QColor(0x00, 0x80, 0x00));
    disableReadably(Text1);

    auto *akt_Erkenn = addBox(client, QStringLiteral("akt_Erkenn_"), place(6510, 1035, 288));
    disableReadably(akt_Erkenn);

    // From here on, the boxes only show what the decoder and the lifecycle send them.
    connect(&m_p.decoder, &Decoder::counterCaptionChanged, Rufzaehler, &QLineEdit::setText);
    connect(&m_p.decoder, &Decoder::callCountChanged, Erfasst, &QLineEdit::setText);
    connect(&m_p.decoder, &Decoder::recognitionFieldShown, akt_Erkenn, &QLineEdit::setText);
    connect(&m_p.lifecycle, &Lifecycle::watchdogTextChanged, Text_Watchdog, &QLineEdit::setText);
}

void MainWindow::buildGrid(QWidget *client)
{
    // The proxy is owned by the window and only adds the background colours; its rows and columns
    // are those of the record list.
    auto *colours = new RecordListColours(this);
    colours->setSourceModel(&m_p.recordList);
    m_Grid = new QTableView(client);
    m_Grid->setObjectName(QStringLiteral("Grid"));
    m_Grid->setModel(colours);
    // Fixed pitch, so that the padded labels of the analysis lines line up.
    m_Grid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_Grid->horizontalHeader()->hide();
    m_Grid->verticalHeader()->hide();
    // Every row keeps the same fixed height: the font's line height plus 2 pixels.
    m_Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_Grid->verticalHeader()->setDefaultSectionSize(m_Grid->fontMetrics().height() + 2);
    m_Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No selection highlight: it would hide the back colour of the current row.
    m_Grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_Grid->setWordWrap(false);
    m_Grid->setGeometry(pxRect(75, 1830, 7470, 2985));

    // The index is taken from the proxy, which is the view's own model; an index of the record
    // list itself would not belong to the view.
    connect(&m_p.recordList, &RecordList::lineAdded, m_Grid,
        [this, colours] { m_Grid->setCurrentIndex(colours->index(1, 0)); });
}

QLabel *MainWindow::addPanel(const QString &key, const QString &text, const QString &tip)
{
    // Each panel is a child of the status bar, but the caller still has to add it to the bar.
    auto *panel = new QLabel(text, statusBar());
    panel->setObjectName(key);
    panel->setToolTip(tip);
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

void MainWindow::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("sbrStatus"));
    QLabel *statusPanel = addPanel(QStringLiteral("Status"), QStringLiteral("Status:"),
        QStringLiteral("Zustand des Kommunikationsanschlusses"));
    statusBar()->addWidget(statusPanel);
    m_settingsPanel = addPanel(QStringLiteral("Settings"), QStringLiteral("Einstellungen:"),
        QStringLiteral("Einstellungen des Kommunikationsanschlusses"));
    statusBar()->addWidget(m_settingsPanel);
    QLabel *dataPanel =
        addPanel(QStringLiteral("Data"), QString(), QStringLiteral("Empfangene Daten"));
    // A long receive buffer is cut off rather than widening the window.
    dataPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A stretch of 1 lets the data panel take all the width that the other two panels leave.
    statusBar()->addWidget(dataPanel, 1);

    // The buffer goes through withControlNames before it is shown.
    connect(&m_p.engine, &ReceiveEngine::bufferShown, dataPanel,
        [dataPanel](const QString &buffer) { dataPanel->setText(withControlNames(buffer)); });
    connect(&m_p.link, &SerialLink::statusPanelChanged, statusPanel, &QLabel::setText);
    connect(&m_p.link, &SerialLink::settingsPanelChanged, m_settingsPanel, &QLabel::setText);
    // After each commit of the settings file, the settings panel is filled again with the text
    // read from the link.
    connect(&m_p.settingsFile, &SettingsFile::committed, this, &MainWindow::sbrStatus_update);
}

void MainWindow::sbrStatus_update()
{
    m_settingsPanel->setText(m_p.link.settingsPanelText());
}

void MainWindow::buildFileMenu()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&Datei"));
    m_mnuOpenLog = addItem(file, QStringLiteral("mnuOpenLog"),
        QStringLiteral("Protokolldatei ö&ffnen..."), [this] { emit captureFileOpenRequested(); });
    m_mnuCloseLog = addItem(file, QStringLiteral("mnuCloseLog"),
        QStringLiteral("Protokolldatei s&chließen"), [this] { emit captureFileCloseRequested(); });
    // Closing starts disabled; setCaptureItemsEnabled switches both capture items later.
    m_mnuCloseLog->setEnabled(false);
    file->addSeparator();
    m_mnuSendText = addItem(file, QStringLiteral("mnuSendText"),
        QStringLiteral("&Protokolldatei übertragen..."), [this] { emit captureReplayRequested(); });
    // A file can be replayed while the port is open.
    m_mnuSendText->setEnabled(false);
    connect(&m_p.link, &SerialLink::portStateChanged, m_mnuSendText, &QAction::setEnabled);
    file->addSeparator();
    // The settings dialog is requested only when ensureLoggedIn returns true; otherwise nothing is
    // emitted.
    addItem(file, QStringLiteral("mnuEinstellungen"), QStringLiteral("Einstellungen"), [this] {
        if (m_p.login.ensureLoggedIn())
            emit settingsDialogRequested();
    });
    file->addSeparator();
    // Changing the password and logging out are left entirely to the login.
    addItem(file, QStringLiteral("mnupasswort_aendern"), QStringLiteral("Paßwort ändern"),
        [this] { m_p.login.mnupasswort_aendern_Click(); });
    addItem(file, QStringLiteral("mnuAbmelden"), QStringLiteral("Abmelden"),
        [this] { m_p.login.mnuAbmelden_Click(); });
}

void MainWindow::setCaptureItemsEnabled(bool openLog, bool closeLog)
{
    m_mnuOpenLog->setEnabled(openLog);
    m_mnuCloseLog->setEnabled(closeLog);
}

void MainWindow::setSendTextEnabled(bool enabled)
{
    m_mnuSendText->setEnabled(enabled);
}

void MainWindow::buildPortMenu()
{
    QMenu *port = menuBar()->addMenu(QStringLiteral("&Anschluß"));
    QAction *mnuOpen = port->addAction(QStringLiteral("EPSA-Anschluß ö&ffnen"));
    mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
    mnuOpen->setCheckable(true);
    // The item starts from the port state the link reports; any non-zero value of Port_offen
    // counts as open.
    mnuOpen->setChecked(m_p.link.Port_offen() != 0);
    // The check mark shows the port's real state, never the click.
    connect(mnuOpen, &QAction::triggered, this, [this, mnuOpen](bool checked) {
        // Qt has already toggled the check before triggered is emitted. Setting it to !checked
        // restores the state from before the click, and portStateChanged sets the real state
        // later.
        mnuOpen->setChecked(!checked);
        m_p.link.mnuOpen_Click();
    });
    connect(&m_p.link, &SerialLink::portStateChanged, mnuOpen, &QAction::setChecked);
    port->addSeparator();
    addItem(port, QStringLiteral("mnuProperties"), QStringLiteral("&ESPA-Com Einstellungen..."),
        [this] {
            if (m_p.login.ensureLoggedIn())
                emit portSettingsDialogRequested();
        });
    // The analysis item can be checked but is never shown; its check decides whether the dialer
    // windows are visible.
    QAction *analysis = addItem(port, QStringLiteral("mnuAnalyse"), QStringLiteral("Modem Analyse"),
        [this](bool checked) { mnuAnalyse_Click(checked); });
    analysis->setCheckable(true);
    analysis->setVisible(false);
}

void MainWindow::buildHandshakeMenu()
{
    QMenu *handshake =
        addHiddenMenu(menuBar(), QStringLiteral("mnuMSComm"), QStringLiteral("&Handshake"));
    // The settings of the port are changed only by a logged-in operator; the operator who was
    // not chooses the item again after the login.
    const auto afterLogin = [this](void (MainWindow::*request)()) {
        return [this, request] {
            if (m_p.login.loggedInOrOfferLogin())
                emit(this->*request)();
        };
    };
    addItem(handshake, QStringLiteral("mnuInputLen"), QStringLiteral("Eingabe&länge..."),
        afterLogin(&MainWindow::inputLenEntryRequested));
    addItem(handshake, QStringLiteral("mnuRThreshold"), QStringLiteral("&Empfangslimit..."),
        afterLogin(&MainWindow::rThresholdEntryRequested));
    addItem(handshake, QStringLiteral("mnuSThreshold"), QStringLiteral("&Sendelimit..."),
        afterLogin(&MainWindow::sThresholdEntryRequested));
    addItem(handshake, QStringLiteral("mnuParRep"), QStringLiteral("P&arität ersetzen..."),
        afterLogin(&MainWindow::parityReplaceEntryRequested));
    // The item is kept in a member so that setDtrChecked can set its check from outside.
    m_mnuDTREnable = handshake->addAction(QStringLiteral("&DTR aktivieren"));
    m_mnuDTREnable->setObjectName(QStringLiteral("mnuDTREnable"));
    m_mnuDTREnable->setCheckable(true);
    // The check mark shows DTR, never the click.
    connect(m_mnuDTREnable, &QAction::triggered, this, [this](bool checked) {
        // As with the port item, the click's toggle is undone at once, so the check changes only
        // through setDtrChecked.
        m_mnuDTREnable->setChecked(!checked);
        if (m_p.login.loggedInOrOfferLogin())
            emit dtrToggleRequested();
    });
    handshake->addSeparator();
    // The line states are only read: no login.
    addItem(handshake, QStringLiteral("mnuHCD"), QStringLiteral("&CD aktiv..."),
        [this] { emit cdHoldingRequested(); });
    addItem(handshake, QStringLiteral("mnuHCTS"), QStringLiteral("C&TS aktiv..."),
        [this] { emit ctsHoldingRequested(); });
    addItem(handshake, QStringLiteral("mnuHDSR"), QStringLiteral("DS&R aktiv..."),
        [this] { emit dsrHoldingRequested(); });
}

void MainWindow::buildCallMemoryMenus()
{
    for (const int line : {1, 2}) {
        const QString suffix = line == 1 ? QString() : QString::number(line);
        QMenu *memory = menuBar()->addMenu(QStringLiteral("&Rufspeicher%1").arg(line));
        addItem(memory, QStringLiteral("Ruf_manuell%1_").arg(suffix),
            QStringLiteral("Ruf manuell eingeben Line %1").arg(line),
            [this, line] { m_p.memoryCommands.Ruf_manuell(line); });
        addItem(memory, QStringLiteral("mnu_Ruf_clear%1").arg(line),
            QStringLiteral("Alle Rufe löschen"),
            [this, line] { m_p.memoryCommands.Ruf_clear(line); });
    }
}

void MainWindow::buildProfileMenu()
{
    QMenu *profile = menuBar()->addMenu(QStringLiteral("&Profile"));
    // A login that did not come about is offered once more.
    addItem(profile, QStringLiteral("mnuP_learn"), QStringLiteral("Geb.Profile lernen"), [this] {
        if (m_p.login.ensureLoggedInOrOfferAgain())
            emit profileTeachingRequested();
    });
}

void MainWindow::buildTrayMenu()
{
    // The menu is kept in a member, while its entry in the bar stays hidden.
    m_mnuTray = addHiddenMenu(menuBar(), QStringLiteral("mnuTray"), QStringLiteral("Tray mnu"));
    addItem(m_mnuTray, QStringLiteral("mnu_Showme"), QStringLiteral("show me"),
        [this] { mnu_Showme_Click(); });
}

void MainWindow::mnuAnalyse_Click(bool checked)
{
    // Line one's window follows the check. Line two's window is shown only when Listenwahl_2 is
    // positive, so with a Listenwahl_2 of 0 it stays hidden even when the item is checked.
    m_to_Modem_send->setVisible(checked);
    m_to_Modem_send2->setVisible(checked && m_p.settings.Listenwahl_2 > 0);
}

void MainWindow::mnu_Showme_Click()
{
    // The login is asked first. Only a true answer with the window minimised or maximised restores
    // it; a window in its normal state is left as it is.
    if (m_p.login.mnu_Showme_Click() && (isMinimized() || isMaximized()))
        restoreWindow();
}

void MainWindow::restoreWindow()
{
    // Both the minimised and maximised flags are removed, leaving a normal window, which is then
    // shown and raised without being activated.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    show();
    raise();
}

void MainWindow::centreOnScreen()
{
    m_centring->centre();
}

void MainWindow::setDtrChecked(bool on)
{
    m_mnuDTREnable->setChecked(on);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The lifecycle decides; a false result ignores the close and the window stays open.
    event->setAccepted(m_p.lifecycle.Form_QueryUnload(Lifecycle::ByOperator));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // event->size() is the main window's new size; a width of zero ends the handler and leaves the
    // grid unchanged.
    const int clientWidth = event->size().width();
    if (clientWidth == 0)
        return;
    // The client area lies below the menu bar; the status bar is part of it. The list ends
    // where the status bar begins, so its last rows are never hidden behind it.
    const int clientHeight = event->size().height() - menuBar()->height();
    // Example: a 668 x 328 window with a menu bar and a status bar of 22 pixels each leaves 328 -
    // 22 - 22 - 117 = 167 pixels for the grid, but never less than kGridMinimumHeight.
    const int height = clientHeight - statusBar()->height() - px(kGridTop);
    m_Grid->setGeometry(0, px(kGridTop), clientWidth, std::max(kGridMinimumHeight, height));
    // The column fills the width less px(100) = 7 pixels, so a window 668 pixels wide gives 661; a
    // window narrower than 7 pixels gives 0.
    m_Grid->setColumnWidth(0, std::max(0, clientWidth - px(kColumnWidthLoss)));
}
