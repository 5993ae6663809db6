#pragma once

// IOTASplashScreenServices of the IDE: the entries that packages show on its splash screen.

#include <host/ToolsAPI.hpp>

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

struct TSplashScreenEntry {
    QString Caption;
    HBITMAP Bitmap = nullptr;
    QByteArray BitmapBits; // the image as it was when added, in BMP file form; may be empty
    bool IsUnRegistered = false;
    QString LicenseStatus;
    QString SkuName;
};

class TSplashScreenServices final : public TInterfacedImpl<IOTASplashScreenServices> {
public:
    static InterfacePtr<TSplashScreenServices> Create();

    void AddPluginBitmap(const QString &caption, HBITMAP bitmap, bool isUnRegistered,
                         const QString &licenseStatus, const QString &skuName) override;

    const std::vector<TSplashScreenEntry> &Entries() const { return FEntries; }
    // Raised for each entry as it is added (the splash window shows it at once).
    std::function<void(const TSplashScreenEntry &)> OnAdd;

private:
    TSplashScreenServices() = default;
    ~TSplashScreenServices() override = default;

    std::vector<TSplashScreenEntry> FEntries;
};
