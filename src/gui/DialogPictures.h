#pragma once

#include <QStringList>

class PortProperties;
class QWidget;
class SettingsEditor;

// Shows the window (centred on its screen unless it places itself) and saves a picture of it
// to the path. On a real display the picture is taken from the screen, with the frame that the
// window manager draws around it; offscreen, of the window alone. False when the window's frame
// leaves the screen or the picture could not be saved.
bool saveWindowPicture(QWidget &window, const QString &path);

// Saves a picture of each operator dialog, as it opens, into the directory as <dialog>.png
// (frmEinstellungen.png, frmProperties.png); returns the files saved.
QStringList saveDialogPictures(
    SettingsEditor &settings, PortProperties &portProperties, const QString &directory);
