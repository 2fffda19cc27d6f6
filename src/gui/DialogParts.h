#pragma once

#include <QList>
#include <QString>

class QDialog;
class QGroupBox;
class QWidget;

// Pieces the operator dialogs share.

// A dialog with a fixed border and neither a minimise nor a maximise button.
void setFixedBorder(QDialog &dialog);
// Sizes the dialog to its contents and puts it in the middle of its screen.
void centreDialog(QDialog &dialog);
// A box that is disabled only so that the operator cannot type into it: disabled, its text
// keeps the colour it has when enabled instead of the faint grey of a disabled box.
void disableReadably(QWidget *box);
// The Tab key goes through the widgets in the order given.
void chainTabOrder(const QList<QWidget *> &widgets);
// A frame with its caption, named as the control it stands for.
QGroupBox *addFrame(QWidget *parent, const char *name, const QString &caption);
