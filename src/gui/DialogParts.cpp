/*
 * Free helpers that the dialogs apply to themselves; each works only on the widget passed in and
 * keeps no state.
 */
#include "gui/DialogParts.h"

#include <QDialog>
#include <QGroupBox>
#include <QLayout>
#include <QScreen>

void setFixedBorder(QDialog &dialog)
{
    // Replacing the window flags of a shown window hides it, so this belongs before the dialog is
    // shown. The fixed size constraint applies only if a layout has already been set.
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    if (QLayout *layout = dialog.layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
}

void centreDialog(QDialog &dialog)
{
    // The dialog is sized first so that centring uses its final size. Example: a 400 x 300 dialog
    // on an available area of 1920 x 1040 at 0,0 moves to 760,370.
    dialog.adjustSize();
    const QRect screen = dialog.screen()->availableGeometry();
    dialog.move(screen.left() + (screen.width() - dialog.width()) / 2,
        screen.top() + (screen.height() - dialog.height()) / 2);
}

void disableReadably(QWidget *box)
{
    box->setEnabled(false);
    QPalette palette = box->palette();
    palette.setColor(
        QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::Text));
    box->setPalette(palette);
}

void chainTabOrder(const QList<QWidget *> &widgets)
{
    // Links each widget to the next; with fewer than two widgets nothing changes.
    for (qsizetype i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets.at(i - 1), widgets.at(i));
}

QGroupBox *addFrame(QWidget *parent, const char *name, const QString &caption)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}
