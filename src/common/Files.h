#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Whole-file helpers for the program's own files.

// The file's bytes, or nothing when it cannot be read.
std::optional<QByteArray> readWholeFile(const QString &path);

// Replaces the file atomically: the old or the new content survives a crash, never a mix.
bool replaceFile(const QString &path, const QByteArray &content);

// Appends bytes at the end of the file, creating it when missing; the file is closed again.
bool appendToFile(const QString &path, const QByteArray &bytes);
