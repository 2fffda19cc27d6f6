#pragma once

#include <QString>

class QDialog;
class QGroupBox;
class QWidget;

// Pieces the operator dialogs share.

// A dialog with a fixed border and neither a minimise nor a maximise button.
void setFixedBorder(QDialog &dialog);
// Sizes the dialog to its contents and puts it in the middle of its screen.
void centreDialog(QDialog &dialog);
// A frame with its caption, named as the control it stands for.
QGroupBox *addFrame(QWidget *parent, const char *name, const QString &caption);
