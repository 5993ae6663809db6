#include "IdeTest.hpp"

#include <PackageManager.hpp>

void IdeTest::Start(QStringList folders)
{
    if (folders.isEmpty()) folders.append(Folder.Path());
    Ide = std::make_unique<THostIDE>(THostIDEOptions{folders, false});
    Ide->Start();
    Messages = std::make_unique<TMessageBoxRecorder>(*Application);
}

void IdeTest::Stop()
{
    Messages.reset();
    Ide.reset();
}

void IdeTest::CopyIntoFolder(std::initializer_list<const char16_t *> names)
{
    for (const char16_t *name : names)
        Folder.Copy(QString::fromUtf16(name));
}

int IdeTest::Index(const QString &name)
{
    const int index = Ide->Packages().IndexOf(name);
    EXPECT_GE(index, 0) << name.toStdString();
    return index;
}
