#pragma once

#include "commissioning/CheckReport.h"

#include <QStringList>

// Whether Telvarin can write where it must and keeps its secrets to itself: the program
// directory (with its folder Protokolle, once there) and the settings store are writable, and
// Telvarin.ini (the password) and the store (codes, SIP password, token) are readable by their
// owner alone, mode 0600.
class FilesCheck
{
public:
    FilesCheck(QString App_Pfad, QString storeFile);

    Finding run() const;

private:
    struct Problems
    {
        QStringList what;
        QStringList advice;
    };
    // A directory in which a file can be made.
    static void needWritableDirectory(const QString &path, Problems &problems);
    // A file of secrets, when it is there: writable, and no one but its owner may read it.
    static void needSecretFile(const QString &path, Problems &problems);

    const QString m_appPath;
    const QString m_storeFile;
};
