#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whole-file helpers for the program's own files.

// The file's bytes, or nothing when it cannot be read.
std::optional<QByteArray> readWholeFile(const QString &path);

// Who may read a file the program writes: as the user's umask allows, or its owner alone
// (mode 0600, also when the file existed with a wider mode).
enum class FileAccess { Default, OwnerOnly };

// Replaces the file atomically and durably: the old or the new content survives a crash or a
// power cut, never a mix, and once it returns true the new content is on disk.
// False when that failed, and then the reason in *error when asked for.
bool replaceFile(const QString &path, const QByteArray &content,
    FileAccess access = FileAccess::Default, QString *error = nullptr);

// Appends bytes at the end of the file, creating it when missing; the file is closed again.
bool appendToFile(const QString &path, const QByteArray &bytes);
