/*
 * Builds the port settings dialog from four group boxes and a button row, and fills it from the
 * PortProperties object it edits. The constructor lays out the frames, chains the keyboard order
 * and calls LoadPropertySettings. That fills each list from PortProperties' static entry lists,
 * selects the values PortProperties reports, and then calls showDevices for the chosen port. Each
 * later change of port number refills the device list, and each click on a flow option is kept in
 * m_Flusswahl. OK collects the list indices, the flow id and the device into a Choice and hands it
 * to PortProperties, and the dialog closes only when that call returns true.
 */
#include "gui/PortPropertiesDialog.h"

#include "gui/DialogParts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The characters a device list shows without shortening.
constexpr int kDeviceNameLength = 60;

// Every choice list starts non-editable; only the device list is made editable afterwards.
QComboBox *choiceList(QWidget *parent, const char *name)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setEditable(false);
    return list;
}

} // namespace

PortPropertiesDialog::PortPropertiesDialog(PortProperties &properties, QWidget *parent)
    : QDialog(parent)
    , m_properties(properties)
{
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(QStringLiteral("COM-Anschluß-Einstellungen"));
    auto *layout = new QGridLayout(this);
    // Row 0 holds the port frame across both columns. Speed and format sit on the left in rows 1
    // and 2, flow spans rows 1 and 2 on the right, and the buttons span row 3.
    layout->addWidget(buildPortFrame(), 0, 0, 1, 2);
    layout->addWidget(buildSpeedFrame(), 1, 0);
    layout->addWidget(buildFlowFrame(), 1, 1, 2, 1);
    layout->addWidget(buildFormatFrame(), 2, 0);
    layout->addWidget(buildButtons(), 3, 0, 1, 2);
    setFixedBorder(*this);
    // The keyboard follows the layout: the port at the top, then the left column from top to
    // bottom, the right column, and the buttons.
    QList<QWidget *> order {
        m_cboPort, m_cboDevice, m_cboSpeed, m_cboDataBits, m_cboParity, m_cboStopBits};
    // The flow options are appended in their id order, as buildFlowFrame added them.
    for (QAbstractButton *option : m_optFlow->buttons())
        order << option;
    // The buttons are found by the object names buildButtons gives them; findChild returns null
    // when no child has the name.
    order << findChild<QWidget *>(QStringLiteral("cmdOK"))
          << findChild<QWidget *>(QStringLiteral("cmdCancel"));
    chainTabOrder(order);
    // Loading comes last because it needs every list and the button group to exist.
    LoadPropertySettings();
}

QWidget *PortPropertiesDialog::buildPortFrame()
{
    QGroupBox *box = addFrame(this, "fraPort", QStringLiteral("Anschluß"));
    auto *form = new QFormLayout(box);
    m_cboPort = choiceList(box, "cboPort");
    form->addRow(m_cboPort);
    // The devices to choose, and the forms of a serial device server's address to fill in;
    // any device or address can also be typed.
    m_cboDevice = choiceList(box, "cboDevice");
    m_cboDevice->setEditable(true);
    // Typed text never becomes a new item, so the item indices keep matching m_devicePaths.
    m_cboDevice->setInsertPolicy(QComboBox::NoInsert);
    m_cboDevice->lineEdit()->setPlaceholderText(
        QStringLiteral("Gerät, tcp://Host:Port oder rfc2217://Host:Port"));
    // A stable device name is long: the list keeps a sensible width (showDevices shortens the
    // names).
    m_cboDevice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cboDevice->setMinimumContentsLength(kDeviceNameLength);
    // Each device item carries its full label as tool-tip data, and the list's own tip follows the
    // selection. Items without such data, such as the separator, leave the tip empty.
    connect(m_cboDevice, &QComboBox::currentIndexChanged, m_cboDevice, [this](int index) {
        m_cboDevice->setToolTip(m_cboDevice->itemData(index, Qt::ToolTipRole).toString());
    });
    form->addRow(QStringLiteral("Gerät:"), m_cboDevice);
    m_lblDevice = new QLabel(box);
    m_lblDevice->setObjectName(QStringLiteral("lblDevice"));
    form->addRow(m_lblDevice);
    // Clearing and refilling the port list in LoadPropertySettings also emits this signal, so
    // showDevices can run more than once while loading.
    connect(m_cboPort, &QComboBox::currentIndexChanged, this, &PortPropertiesDialog::showDevices);
    return box;
}

QWidget *PortPropertiesDialog::buildSpeedFrame()
{
    QGroupBox *box = addFrame(this, "fraSpeed", QStringLiteral("Geschwindigkeit"));
    auto *column = new QVBoxLayout(box);
    m_cboSpeed = choiceList(box, "cboSpeed");
    column->addWidget(m_cboSpeed);
    return box;
}

QWidget *PortPropertiesDialog::buildFormatFrame()
{
    QGroupBox *box = addFrame(this, "fraFormat", QStringLiteral("Übertragungsformat"));
    auto *form = new QFormLayout(box);
    m_cboDataBits = choiceList(box, "cboDataBits");
    m_cboParity = choiceList(box, "cboParity");
    m_cboStopBits = choiceList(box, "cboStopBits");
    form->addRow(QStringLiteral("Datenbits:"), m_cboDataBits);
    form->addRow(QStringLiteral("Parität:"), m_cboParity);
    form->addRow(QStringLiteral("Stopbits:"), m_cboStopBits);
    return box;
}

QWidget *PortPropertiesDialog::buildFlowFrame()
{
    QGroupBox *box = addFrame(this, "fraFlow", QStringLiteral("&Protokoll"));
    auto *column = new QVBoxLayout(box);
    m_optFlow = new QButtonGroup(box);
    // One radio button per flow caption. Its group id is the caption's index, which is the value
    // stored in m_Flusswahl and Choice.flow.
    const QStringList &captions = PortProperties::flows();
    for (int i = 0; i < captions.size(); ++i) {
        auto *option = new QRadioButton(captions[i], box);
        option->setObjectName(QStringLiteral("optFlow%1").arg(i));
        m_optFlow->addButton(option, i);
        column->addWidget(option);
    }
    // idClicked comes only from user clicks and not from setChecked, so LoadPropertySettings sets
    // m_Flusswahl itself.
    connect(m_optFlow, &QButtonGroup::idClicked, this, [this](int id) { m_Flusswahl = id; });
    return box;
}

QWidget *PortPropertiesDialog::buildButtons()
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), row);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), row);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAutoDefault(false);
    line->addWidget(ok);
    line->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &PortPropertiesDialog::cmdOK_Click);
    // Cancel rejects without calling PortProperties, so nothing is applied or stored.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return row;
}

void PortPropertiesDialog::LoadPropertySettings()
{
    // clear, then addItems, then setCurrentIndex, each possibly emitting currentIndexChanged; an
    // index outside the entries leaves the list without a selection.
    const auto fill = [](QComboBox *list, const QStringList &entries, int selected) {
        list->clear();
        list->addItems(entries);
        list->setCurrentIndex(selected);
    };
    const PortProperties::Choice shown = m_properties.LoadPropertySettings();
    fill(m_cboPort, PortProperties::ports(), shown.port);
    fill(m_cboSpeed, PortProperties::speeds(), shown.speed);
    fill(m_cboDataBits, PortProperties::dataBits(), shown.dataBits);
    fill(m_cboParity, PortProperties::parities(), shown.parity);
    fill(m_cboStopBits, PortProperties::stopBits(), shown.stopBits);
    // button() returns null for an id outside the flow list, so an unknown flow leaves every
    // option unchecked while m_Flusswahl still takes the value.
    if (QAbstractButton *option = m_optFlow->button(shown.flow))
        option->setChecked(true);
    m_Flusswahl = shown.flow;
    showDevices();
}

void PortPropertiesDialog::showDevices()
{
    // Port numbers are one-based, so index 0 is port 1. An empty or cleared list gives index -1,
    // which becomes number 0.
    const int number = m_cboPort->currentIndex() + 1;
    m_cboDevice->clear();
    m_devicePaths.clear();
    m_lblDevice->clear();
    // With no port selected, as happens while the port list is refilled, the device list and its
    // note stay empty.
    if (number < 1)
        return;
    const PortProperties::DeviceChoice devices = m_properties.devicesFor(number);
    // m_devicePaths runs parallel to the items: one path per device label, then an empty string
    // for the separator, then each network form as its own path.
    m_devicePaths = devices.paths;
    // Long names lose their middle, where a stable name is least telling; the tips are whole.
    const QFontMetrics metrics = m_cboDevice->fontMetrics();
    // The elision width is 60 widths of 'x' in the list's font; at 7 px per 'x' that is 420 px.
    const int widest = metrics.horizontalAdvance(u'x') * kDeviceNameLength;
    for (const QString &label : devices.labels) {
        m_cboDevice->addItem(metrics.elidedText(label, Qt::ElideMiddle, widest));
        m_cboDevice->setItemData(m_cboDevice->count() - 1, label, Qt::ToolTipRole);
    }
    // Below the devices, the forms of a serial device server's address.
    m_cboDevice->insertSeparator(m_cboDevice->count());
    // insertSeparator adds an item, and this empty path keeps the indices aligned with it.
    m_devicePaths << QString();
    const QStringList tips {
        QStringLiteral("Serieller Geräteserver im Netz (etwa ser2net), Daten roh über TCP"),
        QStringLiteral("Serieller Geräteserver im Netz mit RFC 2217: Geschwindigkeit, Format "
                       "und Flusskontrolle gelten auch am fernen Anschluß")};
    for (qsizetype i = 0; i < PortProperties::networkForms().size(); ++i) {
        m_cboDevice->addItem(PortProperties::networkForms()[i]);
        // tips.value(i) gives an empty tip for any network form beyond the two tips written here.
        m_cboDevice->setItemData(m_cboDevice->count() - 1, tips.value(i), Qt::ToolTipRole);
        m_devicePaths << PortProperties::networkForms()[i];
    }
    // devices.current indexes the combined list. The tip uses labels.value, which is empty when
    // current lies past the device labels.
    m_cboDevice->setCurrentIndex(devices.current);
    m_cboDevice->setToolTip(devices.labels.value(devices.current));
    m_lblDevice->setText(
        m_lblDevice->fontMetrics().elidedText(devices.note, Qt::ElideMiddle, widest));
    m_lblDevice->setToolTip(devices.note);
}

void PortPropertiesDialog::cmdOK_Click()
{
    PortProperties::Choice choice;
    choice.port = m_cboPort->currentIndex();
    choice.speed = m_cboSpeed->currentIndex();
    choice.parity = m_cboParity->currentIndex();
    choice.dataBits = m_cboDataBits->currentIndex();
    choice.stopBits = m_cboStopBits->currentIndex();
    choice.flow = m_Flusswahl;
    // An entry of the list as chosen stands for its device; a text typed or changed is taken
    // as it stands.
    const int index = m_cboDevice->currentIndex();
    const QString shown = m_cboDevice->currentText();
    choice.device =
        index >= 0 && shown == m_cboDevice->itemText(index) ? m_devicePaths.value(index) : shown;
    // PortProperties decides whether the choice is taken; on false the dialog stays open with the
    // operator's entries.
    if (m_properties.cmdOK_Click(choice))
        accept();
}

void openPortPropertiesDialog(PortProperties &properties, QWidget *parent)
{
    // The dialog lives on the stack, and exec blocks until it closes.
    PortPropertiesDialog dialog(properties, parent);
    centreDialog(dialog);
    dialog.exec();
}
