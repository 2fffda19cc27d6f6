#pragma once

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

// The names of the widgets that the Tab key visits in a shown window, from the one that has the
// focus, until the focus comes back to it (at most `most` presses).
inline QStringList tabOrder(QWidget &window, int most = 30)
{
    QStringList visited;
    QWidget *first = QApplication::focusWidget();
    if (!first)
        return visited;
    visited << first->objectName();
    for (int i = 0; i < most; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == first || now->window() != &window)
            break;
        visited << now->objectName();
    }
    return visited;
}
