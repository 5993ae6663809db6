#pragma once

// Whole files read and written by tests; a failure throws, naming the file, so a fixture that
// is missing fails the test instead of passing as empty bytes.

#include <QByteArray>
#include <QColor>
#include <QString>

// The file's bytes, or its first keep bytes when keep is not negative.
QByteArray ReadFileBytes(const QString &path, qsizetype keep = -1);
void WriteFileBytes(const QString &path, const QByteArray &bytes);

// The bytes of a BMP file of a square of size pixels in one colour.
QByteArray BitmapFile(int size, QColor colour);
