#pragma once

#include "RtlExport.hpp"

#include <QString>

#include <memory>

class QSettings;
class QVariant;

// Per-user settings under a key of the form "Software\<Organisation>\<Application>\" (the
// trailing backslash is optional), kept by Qt's native settings store: on Linux an INI file
// below the XDG configuration folder. Sections are groups, names are values within them.
class RTL_EXPORT TRegIniFile {
public:
    // Raises ERegistryException for a key of any other shape.
    explicit TRegIniFile(const QString &key);
    TRegIniFile(const TRegIniFile &) = delete;
    TRegIniFile &operator=(const TRegIniFile &) = delete;
    ~TRegIniFile();

    // The stored value when it is a plain decimal integer within int's range, else defaultValue.
    int ReadInteger(const QString &section, const QString &name, int defaultValue) const;
    // Writes are kept until UpdateFile (or the destructor) saves them all at once, so values
    // written together land together even when another process saves the same file.
    void WriteInteger(const QString &section, const QString &name, int value);

    QString ReadString(const QString &section, const QString &name,
                       const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &name, const QString &value);

    // Saves what was written; raises ERegistryException, naming the file, when the store
    // cannot be written or is not a regular file (a FIFO, a device: those are never opened).
    // A file that could not be read cleanly (lines that are not settings, text that is not
    // UTF-8) would lose what the store could not read: it is copied aside first, and after
    // the save ERegistryException says so and names the copy.
    void UpdateFile();

    const QString &Key() const noexcept { return FKey; }
    // Where the values are kept.
    QString FileName() const;

private:
    void Write(const QString &section, const QString &name, const QVariant &value);
    // Writes the file, keeping a copy of a damaged one first; returns that copy's name.
    QString Save();

    QString FKey;
    QString FFileName;
    std::unique_ptr<QSettings> FSettings; // none when the file is not a regular one
    QString FDamage;                      // why the file did not read cleanly
    bool FNotRegular = false;
    bool FModified = false;
};
