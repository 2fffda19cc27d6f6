/*
 * Mirrors a ProfileTeaching object in a dialog. Every control reports the operator's edits to it,
 * and its change signals drive the controls back. While the dialog writes model values into its
 * controls, m_following is raised with QScopedValueRollback, so the resulting valueChanged and
 * textChanged signals are not passed back to the model. run builds the dialog, calls Form_Load
 * before exec and Form_Unload after it, and closeEvent also calls Form_Unload. OK only reaches
 * ok_Click on the model, and the dialog closes when the model emits closeRequested.
 */
#include "gui/ProfileTeachingDialog.h"

#include "gui/DialogParts.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {

using Row = ProfileTeaching::Row;

// A slider that shows a focus mark while it has the keyboard: the style draws none on a
// scroll bar, and others only once the keyboard has been used; the dialog opens on a slider,
// so the mark is there from the start.
class MarkedScrollBar final : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base control is painted first and the focus frame on top. State_KeyboardFocusChange
        // makes styles that wait for keyboard use draw the frame at once.
        QScrollBar::paintEvent(event);
        if (!hasFocus())
            return;
        QStylePainter painter(this);
        QStyleOptionFocusRect mark;
        mark.initFrom(this);
        mark.state |= QStyle::State_KeyboardFocusChange;
        mark.backgroundColor = palette().color(QPalette::Window);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, mark);
    }
};

// A one-line list box, in a font of fixed pitch so that the positions of a record can be
// counted.
QListWidget *listBox(QWidget *parent, const QString &name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // One line of text plus 8 px for frame and margins; a 14 px font line gives a 22 px box.
    list->setFixedHeight(list->fontMetrics().height() + 8);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // List boxes and row labels take no focus, which keeps them out of the keyboard chain.
    list->setFocusPolicy(Qt::NoFocus);
    return list;
}

QLineEdit *rowLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLineEdit(text, parent);
    label->setObjectName(name);
    label->setReadOnly(true);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QScrollBar *slider(QWidget *parent, const QString &name, int minimum, int maximum, int value)
{
    auto *bar = new MarkedScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(name);
    bar->setRange(minimum, maximum);
    bar->setValue(value);
    bar->setMinimumWidth(120);
    // The arrow keys move it, as the mouse does.
    bar->setFocusPolicy(Qt::StrongFocus);
    // Keys and the mouse wheel move the slider in the direction it is drawn.
    bar->setInvertedControls(false);
    return bar;
}

void showLine(QListWidget *list, const QString &line)
{
    list->clear();
    list->addItem(line);
}

void setTextColour(QLineEdit *box, const QColor &colour)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, colour);
    box->setPalette(palette);
}

} // namespace

ProfileTeachingDialog::ProfileTeachingDialog(ProfileTeaching &teaching, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_teaching(teaching)
    , m_grid(new QGridLayout(this))
    , m_List1(listBox(this, QStringLiteral("List1")))
    , m_List2(listBox(this, QStringLiteral("List2")))
    , m_List18(listBox(this, QStringLiteral("List18")))
    , m_Text21(new QLineEdit(QStringLiteral("Text21"), this))
    , m_Datensatzl(new QLineEdit(this))
{
    setObjectName(QStringLiteral("frmProfile_learn"));
    setWindowTitle(QStringLiteral("ESPA Protokoll anpassen"));
    // Closing this dialog never ends the application, even when it is the last window shown.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_Text21->setObjectName(QStringLiteral("Text21"));
    m_Datensatzl->setObjectName(QStringLiteral("Datensatzl_"));

    // The sample record spans all four columns above the three rows.
    m_grid->addWidget(m_List1, 0, 0, 1, 4);
    addRow(Row::RoomNumber, m_List2, QStringLiteral("Nst"), QStringLiteral("Nst_L"),
        rowLabel(this, QStringLiteral("Text1"), QStringLiteral("Nst")), 1);
    addRow(Row::InfoText, m_List18, QStringLiteral("Kostenstelle"),
        QStringLiteral("Kostenstelle_L"),
        rowLabel(this, QStringLiteral("Text17"), QStringLiteral("Infotext")), 2);
    QLineEdit *Text9 = rowLabel(this, QStringLiteral("Text9"), QStringLiteral("Erken.Zeichen"));
    // The recognition label is drawn in dark green, unlike the other row labels.
    setTextColour(Text9, QColor(0x00, 0x80, 0x00));
    addRow(Row::Recognition, m_Text21, QStringLiteral("Erkennung"), QStringLiteral("Erkennung_L"),
        Text9, 3);

    auto *Label1 = new QLabel(QStringLiteral("Datensatzlänge:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setAutoDefault(false);
    m_grid->addWidget(Label1, 4, 0);
    m_grid->addWidget(m_Datensatzl, 4, 1);
    m_grid->addWidget(ok, 4, 3);
    // The dialog takes the layout's size hint and cannot be resized.
    m_grid->setSizeConstraint(QLayout::SetFixedSize);
    // The keyboard goes row by row, left to right, and starts on the first slider.
    const RowWidgets &room = m_rows.at(Row::RoomNumber);
    const RowWidgets &info = m_rows.at(Row::InfoText);
    const RowWidgets &recognition = m_rows.at(Row::Recognition);
    chainTabOrder({room.position, room.length, info.position, info.length, recognition.position,
        m_Text21, recognition.length, m_Datensatzl, ok});
    room.position->setFocus();

    // Only the operator's typing reaches the model; text set by showText21 runs under m_following.
    connect(m_Text21, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_following)
            m_teaching.setText21(text);
    });
    connect(m_Datensatzl, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_following)
            m_teaching.setDatensatzl(text);
    });
    // OK goes straight to the model. The dialog closes only when the model answers with
    // closeRequested.
    connect(ok, &QPushButton::clicked, &m_teaching, &ProfileTeaching::ok_Click);

    connect(&m_teaching, &ProfileTeaching::rowChanged, this, &ProfileTeachingDialog::showRow);
    connect(&m_teaching, &ProfileTeaching::text21Changed, this, &ProfileTeachingDialog::showText21);
    connect(&m_teaching, &ProfileTeaching::sampleLineChanged, this,
        [this] { showLine(m_List1, m_teaching.sampleLine()); });
    connect(&m_teaching, &ProfileTeaching::datensatzlChanged, this, [this] {
        const QScopedValueRollback following(m_following, true);
        m_Datensatzl->setText(m_teaching.Datensatzl());
    });
    connect(&m_teaching, &ProfileTeaching::closeRequested, this, &QDialog::accept);
}

void ProfileTeachingDialog::addRow(Row row, QWidget *display, const QString &positionName,
    const QString &lengthName, QLineEdit *label, int top)
{
    RowWidgets &widgets = m_rows.at(row);
    widgets.position = slider(this, positionName, ProfileTeaching::kPositionMinimum,
        ProfileTeaching::kPositionMaximum, ProfileTeaching::kInitialPosition);
    // The length slider runs from 0 to the row's own maximum, while every position slider shares
    // one range.
    widgets.length = slider(
        this, lengthName, 0, ProfileTeaching::lengthMaximum(row), ProfileTeaching::kInitialLength);
    m_grid->addWidget(widgets.position, top, 0);
    m_grid->addWidget(display, top, 1);
    m_grid->addWidget(widgets.length, top, 2);
    m_grid->addWidget(label, top, 3);
    // row is captured by value, so each slider reports the row it belongs to.
    connect(widgets.position, &QScrollBar::valueChanged, this, [this, row](int value) {
        if (!m_following)
            m_teaching.setPosition(row, value);
    });
    connect(widgets.length, &QScrollBar::valueChanged, this, [this, row](int value) {
        if (!m_following)
            m_teaching.setLength(row, value);
    });
}

void ProfileTeachingDialog::showRow(Row row)
{
    const QScopedValueRollback following(m_following, true);
    const RowWidgets &widgets = m_rows.at(row);
    // setValue clamps to the slider's range, so a value outside it shows at the nearer end without
    // being reported back.
    widgets.position->setValue(m_teaching.position(row));
    widgets.length->setValue(m_teaching.length(row));
    // The recognition row shows no cut here; its display is m_Text21, which showText21 updates.
    if (row == Row::RoomNumber)
        showLine(m_List2, m_teaching.cut(row));
    else if (row == Row::InfoText)
        showLine(m_List18, m_teaching.cut(row));
}

void ProfileTeachingDialog::showText21()
{
    const QScopedValueRollback following(m_following, true);
    setTextColour(m_Text21, m_teaching.Text21Blue() ? QColor(Qt::blue) : QColor(Qt::black));
    // Text is set only when it differs, because setText would move the cursor while the operator
    // types.
    if (m_Text21->text() != m_teaching.Text21())
        m_Text21->setText(m_teaching.Text21());
}

void ProfileTeachingDialog::run(ProfileTeaching &teaching, QWidget *parent)
{
    // Form_Load runs after the dialog is built, so the model's signals during loading already
    // reach the connected controls.
    ProfileTeachingDialog dialog(teaching, parent);
    teaching.Form_Load();
    dialog.exec();
    // Reached however exec ended, including by the close box, which has already called Form_Unload
    // once in closeEvent.
    teaching.Form_Unload();
}

void ProfileTeachingDialog::closeEvent(QCloseEvent *event)
{
    // The close box ends the teaching here as well as in run.
    m_teaching.Form_Unload();
    QDialog::closeEvent(event);
}
