#include "IdeTestSupport.hpp"

#include <rtl/SysUtils.hpp>

#include <QFile>

#include <dlfcn.h>

#include <stdexcept>

QString BinDir()
{
    return QStringLiteral(VU_BIN_DIR);
}

QString FixtureDir()
{
    return QStringLiteral(HOSTIDE_FIXTURE_DIR);
}

TPackageFolder::TPackageFolder()
{
    if (!FDir.isValid()) throw std::runtime_error("cannot make a temporary package folder");
}

void TPackageFolder::Copy(const QString &name)
{
    const QString fileName = name + QStringLiteral(".bpl");
    QString source = BinDir() + u'/' + fileName;
    if (!QFile::exists(source)) source = FixtureDir() + u'/' + fileName;
    // QFile::copy does not overwrite, so copying the same name twice into one folder throws as
    // well.
    if (!QFile::copy(source, FilePath(fileName)))
        throw std::runtime_error(
            QStringLiteral("cannot copy %1 into the package folder").arg(source).toStdString());
}

void TPackageFolder::Write(const QString &fileName, const QByteArray &bytes)
{
    QFile file(FilePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("cannot write %1").arg(fileName).toStdString());
}

QStringList TakeFixtureTrace()
{
    const QString trace = QString::fromUtf8(qgetenv("HOSTIDE_FIXTURE_TRACE"));
    qunsetenv("HOSTIDE_FIXTURE_TRACE");
    // Empty parts are dropped: "a;b;" gives two steps, and an unset variable gives an empty list.
    return trace.split(u';', Qt::SkipEmptyParts);
}

bool IsMapped(const QString &pathOrName)
{
    void *handle = dlopen(QFile::encodeName(pathOrName).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    // A successful dlopen adds a reference even with RTLD_NOLOAD; kept, it would hold the module
    // in memory after its owner closed it.
    dlclose(handle);
    return true;
}

TMessageBoxRecorder::TMessageBoxRecorder(TApplication &application) : FApplication(application)
{
    // The hook captures this, so the destructor has to take it out again, and the application must
    // outlive the recorder.
    FApplication.SetMessageBoxHook([this](const TMessageBoxRequest &request) {
        FRequests.push_back(request);
        return mrOk;
    });
}

TMessageBoxRecorder::~TMessageBoxRecorder()
{
    FApplication.SetMessageBoxHook(nullptr);
}

QStringList TMessageBoxRecorder::Texts() const
{
    QStringList texts;
    for (const auto &request : FRequests) texts.append(request.Text);
    return texts;
}

InterfacePtr<TTestMenuWizard> TTestMenuWizard::Create(QString menuText, TWizardState state)
{
    return InterfacePtr<TTestMenuWizard>(new TTestMenuWizard(std::move(menuText), state));
}

void TTestMenuWizard::Execute()
{
    // Counted before the command runs, so an execution that throws still counts.
    ++ExecuteCount;
    if (OnExecute) OnExecute();
}

QString TTestMenuWizard::GetMenuText()
{
    ++MenuTextReads;
    if (FailMenuText)
        throw EInvalidOperation(Format(QStringLiteral("The expert %s has lost its menu text"),
                                       {MenuText}));
    return MenuText;
}
