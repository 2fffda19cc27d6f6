#pragma once

#include <QStringList>

class PortProperties;
class SettingsEditor;

// Saves a picture of each operator dialog, as it opens, into the directory as <dialog>.png
// (frmEinstellungen.png, frmProperties.png); returns the files saved.
QStringList saveDialogPictures(
    SettingsEditor &settings, PortProperties &portProperties, const QString &directory);
