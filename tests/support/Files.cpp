/*
 * Reads and writes whole files for tests, turning failures to open or write into exceptions, and
 * makes BMP images in memory.
 */
#include "Files.hpp"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <stdexcept>

QByteArray ReadFileBytes(const QString &path, qsizetype keep)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    // A keep of 0 gives no bytes; a file shorter than keep gives all it has.
    return keep < 0 ? file.readAll() : file.read(keep);
}

void WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A write that stores only part of the bytes counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray BitmapFile(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}
