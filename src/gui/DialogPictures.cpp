#include "gui/DialogPictures.h"

#include "gui/PortPropertiesDialog.h"
#include "gui/SettingsDialog.h"

#include <QDir>
#include <QPixmap>

namespace {

bool savePicture(QDialog &dialog, const QString &path)
{
    dialog.show();
    const bool saved = dialog.grab().save(path);
    dialog.close();
    return saved;
}

} // namespace

QStringList saveDialogPictures(
    SettingsEditor &settings, PortProperties &portProperties, const QString &directory)
{
    QStringList saved;
    const QDir target(directory);
    SettingsDialog settingsDialog(settings);
    PortPropertiesDialog portDialog(portProperties);
    for (QDialog *dialog :
        {static_cast<QDialog *>(&settingsDialog), static_cast<QDialog *>(&portDialog)}) {
        const QString path = target.filePath(dialog->objectName() + QStringLiteral(".png"));
        if (savePicture(*dialog, path))
            saved << path;
    }
    return saved;
}
