#pragma once

#include "intake/ProfileTeaching.h"

#include <QDialog>

#include <array>

class QGridLayout;
class QLineEdit;
class QListWidget;
class QScrollBar;

// frmProfile_learn, "ESPA Protokoll anpassen": the sample record, three rows of start and
// length sliders with the cut they select, the record length and OK. A view of ProfileTeaching.
class ProfileTeachingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ProfileTeachingDialog(ProfileTeaching &teaching, QWidget *parent = nullptr);

    // Opens the dialog modally; the teaching ends when it closes, however it is closed.
    static void run(ProfileTeaching &teaching, QWidget *parent);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct RowWidgets
    {
        QScrollBar *position = nullptr;
        QScrollBar *length = nullptr;
    };

    void addRow(ProfileTeaching::Row row, QWidget *display, const QString &positionName,
        const QString &lengthName, QLineEdit *label, int top);
    void showRow(ProfileTeaching::Row row);
    void showText21();

    ProfileTeaching &m_teaching;
    QGridLayout *m_grid;
    std::array<RowWidgets, ProfileTeaching::kRows> m_rows {};
    QListWidget *m_List1;
    QListWidget *m_List2;
    QListWidget *m_List18;
    QLineEdit *m_Text21;
    QLineEdit *m_Datensatzl;
    // Set while the widgets follow the teaching, so that they do not report back.
    bool m_following = false;
};
