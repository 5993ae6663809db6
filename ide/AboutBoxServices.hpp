#pragma once

// IOTAAboutBoxServices of the IDE: the entries that experts place in its About box.

#include <host/ToolsAPI.hpp>

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

struct TAboutBoxEntry {
    QString Title;
    QString Description;
    HBITMAP Image = nullptr;
    QByteArray ImageBits; // the image as it was when added, in BMP file form; may be empty
    bool IsUnRegistered = false;
    QString LicenseStatus;
    QString SkuName;
};

class TAboutBoxServices final : public TInterfacedImpl<IOTAAboutBoxServices> {
public:
    static InterfacePtr<TAboutBoxServices> Create();

    int AddPluginInfo(const QString &title, const QString &description, HBITMAP image,
                      bool isUnRegistered, const QString &licenseStatus, const QString &skuName,
                      int reserved) override;
    // Raises EArgumentOutOfRangeException for an index never returned or already removed.
    void RemovePluginInfo(int index) override;

    // The entries present now, in the order they were added.
    std::vector<TAboutBoxEntry> Entries() const;

private:
    TAboutBoxServices() = default;
    ~TAboutBoxServices() override = default;

    // By index, in the order added. Indices are never reused, and a removed entry leaves
    // nothing behind, so a package loaded and unloaded for ever costs nothing that grows.
    std::map<int, TAboutBoxEntry> FEntries;
    int FNextIndex = 0;
};
