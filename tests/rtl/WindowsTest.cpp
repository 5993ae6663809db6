/*
 * Exercises the Windows-style calls for version information, module handles, strings and bitmaps
 * against fixture modules opened with dlopen. Version tests read a module's file by path, then
 * query the copied block, also after bytes in the file or the block have been damaged. Module
 * tests compare handles with the dynamic loader's own answer, and ModuleListTest registers plain
 * heap pages so that the list of registered modules alone can answer. That list is shared by the
 * whole process, so each test must take back what it registers. Resource tests load the fixture
 * and use its handle, and bitmaps must outlive it.
 */
#include "support/DamagedModules.hpp"

#include <rtl/ModuleResources.hpp>
#include <rtl/SysUtils.hpp>
#include <rtl/Windows.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The macros come from the build and must expand to string literals. The first module carries
// resources; the second is the counterpart without version information, strings or bitmaps.
const QString strResourceModule = QStringLiteral(RESOURCE_MODULE);
const QString strPlainModule = QStringLiteral(PLAIN_MODULE);
const char16_t *const strProductVersion = u"\\StringFileInfo\\040904E4\\ProductVersion";

// A fixture module loaded for one test.
class TLoadedModule {
public:
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a test. RTLD_LOCAL
    // keeps the fixture's symbols out of the global scope, so they are reached through dlsym on
    // this handle.
    explicit TLoadedModule(const QString &path)
        : FHandle(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
    {
        // After a throw from the constructor the destructor does not run, which is fine because
        // there is no handle to close.
        if (!FHandle) throw std::runtime_error(dlerror());
    }
    ~TLoadedModule()
    {
        if (FHandle) dlclose(FHandle);
    }
    TLoadedModule(const TLoadedModule &) = delete;
    TLoadedModule &operator=(const TLoadedModule &) = delete;

    // What the module's own code gets for HInstance.
    HMODULE Instance() const
    {
        // The answer has to be computed by code inside the fixture, as it depends on where the
        // calling code lies. Calling the exported function does that; asking from here would name
        // the test program.
        auto *own = reinterpret_cast<HMODULE (*)()>(dlsym(FHandle, "FixtureModule"));
        if (!own) throw std::runtime_error("the fixture exports no FixtureModule");
        return own();
    }
    void *Symbol(const char *name) const { return dlsym(FHandle, name); }
    // Where the loader put the module's segments, as a host registers them.
    std::vector<TModuleSegment> Segments() const
    {
        const ElfW(Phdr) *headers = nullptr;
        link_map *map = nullptr;
        // For RTLD_DI_PHDR the return value is the number of program headers, so zero or less
        // means there is nothing to read. For RTLD_DI_LINKMAP, zero is success.
        const int count = dlinfo(FHandle, RTLD_DI_PHDR, &headers);
        if (count <= 0 || dlinfo(FHandle, RTLD_DI_LINKMAP, &map) != 0)
            throw std::runtime_error("the loader does not say where it put the fixture");
        std::vector<TModuleSegment> segments;
        for (int i = 0; i < count; ++i)
            if (headers[i].p_type == PT_LOAD) {
                // p_vaddr is relative to the load base, so l_addr is added to get the address in
                // this process.
                const std::uintptr_t begin = map->l_addr + headers[i].p_vaddr;
                // The end is exclusive. p_memsz is used and not the size in the file, because
                // zero-initialised data takes up memory without being stored in the file.
                segments.push_back({begin, begin + headers[i].p_memsz});
            }
        return segments;
    }
    void Unload()
    {
        dlclose(FHandle);
        // Cleared so that the destructor does not close the handle a second time. Instance and
        // Symbol must not be used for the fixture's own symbols after this.
        FHandle = nullptr;
    }

private:
    void *FHandle;
};

// Returns an owned, NUL-terminated copy. Callers keep it in a variable for as long as they use
// c_str(), since the pointer dies with the string.
std::u16string Utf16(const QString &s)
{
    return s.toStdU16String();
}

// The version block of a file as a caller reads it; empty when there is none.
std::vector<unsigned char> VersionBlockOf(const QString &path)
{
    const std::u16string name = Utf16(path);
    // Starts at a value that is not zero, so the check below proves that the call wrote the zero
    // itself.
    DWORD handle = 123;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    // EXPECT and not ASSERT, here and in QueryText: a fatal assertion returns without a value and
    // does not compile in a function that returns one.
    EXPECT_EQ(handle, 0u);
    if (size == 0) return {};
    std::vector<unsigned char> block(size);
    EXPECT_TRUE(GetFileVersionInfoW(name.c_str(), handle, size, block.data()));
    return block;
}

QString QueryText(const std::vector<unsigned char> &block, const char16_t *path)
{
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path, &value, &length)) return u"<none>"_s;
    EXPECT_GE(static_cast<unsigned char *>(value), block.data());
    // The length of a string value counts UTF-16 units, not bytes, hence the factor 2 when
    // checking that it ends inside the block.
    EXPECT_LE(static_cast<unsigned char *>(value) + 2 * length, block.data() + block.size());
    const auto *text = static_cast<const char16_t *>(value);
    EXPECT_GT(length, 0u);
    EXPECT_EQ(text[length - 1], u'\0'); // the length counts the NUL
    return QString::fromUtf16(text, length - 1);
}

TEST(VersionInfoTest, FixedFileInfoPointsIntoTheCallersBlock)
{
    const std::vector<unsigned char> block = VersionBlockOf(strResourceModule);
    ASSERT_FALSE(block.empty());
    void *value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto *p = static_cast<unsigned char *>(value);
    ASSERT_TRUE(p >= block.data() && p + length <= block.data() + block.size());
    VS_FIXEDFILEINFO info;
    // Copied out instead of read through a cast pointer, as the bytes of a char vector are not a
    // VS_FIXEDFILEINFO object.
    std::memcpy(&info, p, sizeof info);
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info.dwFileVersionMS, 0x00010000u); // 1.0
    EXPECT_EQ(info.dwFileVersionLS, 0x00030075u); // 3.117
    // Each number holds two 16-bit parts, the high one first: 0x00020005 is 2.5 and 0x00000009 is
    // 0.9. This differs from the ProductVersion string "1.0a", so a mix-up of the two sources
    // would be noticed.
    EXPECT_EQ(info.dwProductVersionMS, 0x00020005u);
    EXPECT_EQ(info.dwProductVersionLS, 0x00000009u);
}

TEST(VersionInfoTest, StringValuesAreFoundByPath)
{
    const std::vector<unsigned char> block = VersionBlockOf(strResourceModule);
    ASSERT_FALSE(block.empty());
    const struct {
        const char16_t *Path;
        QString Expected;
    } cases[] = {
        {strProductVersion, u"1.0a"_s},
        {u"\\StringFileInfo\\040904E4\\FileDescription", u"Fixture: a module with resources"_s},
        {u"\\StringFileInfo\\040904E4\\FileVersion", u"1.0.3.117"_s}, // from the numbers
        {u"\\stringfileinfo\\040904e4\\productversion", u"1.0a"_s},   // keys ignore case
        {u"StringFileInfo\\040904E4\\ProductVersion", u"1.0a"_s},
        {u"\\StringFileInfo\\040904E4\\privatebuildofakeylongerthanthirtytwocharacters",
         u"long key"_s},
        {u"\\StringFileInfo\\040904E4\\PrivateBuildOfAKeyLongerThanThirtyTwoCharacterz",
         u"<none>"_s},
        {u"\\StringFileInfo\\040904E4\\CompanyName", u"<none>"_s},
        {u"\\StringFileInfo\\040704B0\\ProductVersion", u"<none>"_s},
        {u"\\StringFileInfo\\040904E4", u"<none>"_s}, // a table has no value of its own
        {u"\\StringFileInfo\\040904E4\\ProductVersion\\More", u"<none>"_s},
        {u"\\Nothing", u"<none>"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QueryText(block, c.Path), c.Expected) << QString::fromUtf16(c.Path).toStdString();

    void *value = nullptr;
    UINT length = 0;
    // Translation is binary, so its length counts bytes: 4 for two 16-bit words. Together the
    // words, 0x0409 and 0x04E4, spell the table name 040904E4 used in the paths above.
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    std::uint16_t translation[2];
    std::memcpy(translation, value, sizeof translation);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04E4);
}

TEST(VersionInfoTest, ShortBufferOrMissingArgumentsFail)
{
    const std::u16string name = Utf16(strResourceModule);
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> block(size, 0xAA);
    // One byte too few must fail as a whole rather than give a shortened block.
    EXPECT_FALSE(GetFileVersionInfoW(name.c_str(), 0, size - 1, block.data()));
    EXPECT_FALSE(GetFileVersionInfoW(name.c_str(), 0, size, nullptr));
    EXPECT_FALSE(GetFileVersionInfoW(nullptr, 0, size, block.data()));
    ASSERT_TRUE(GetFileVersionInfoW(name.c_str(), 0, size, block.data()));

    void *value = nullptr;
    UINT length = 0;
    EXPECT_FALSE(VerQueryValueW(nullptr, u"\\", &value, &length));
    EXPECT_FALSE(VerQueryValueW(block.data(), nullptr, &value, &length));
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\", nullptr, &length));
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\", &value, nullptr));
}

TEST(VersionInfoTest, ModulesWithoutVersionInformationHaveSizeZero)
{
    QTemporaryDir dir;
    // Five ways to have no version information: two real modules, a file that does not exist, a
    // directory and an empty name. All must give size zero and still reset the handle.
    const QString paths[] = {strPlainModule, QStringLiteral(RTL_MODULE),
                             dir.filePath(u"missing.bpl"_s), dir.path(), QString()};
    for (const QString &path : paths) {
        const std::u16string name = Utf16(path);
        DWORD handle = 5;
        EXPECT_EQ(GetFileVersionInfoSizeW(name.c_str(), &handle), 0u) << path.toStdString();
        EXPECT_EQ(handle, 0u);
        unsigned char buffer[512];
        EXPECT_FALSE(GetFileVersionInfoW(name.c_str(), 0, sizeof buffer, buffer));
    }
    EXPECT_EQ(GetFileVersionInfoSizeW(nullptr, nullptr), 0u);
}

// Damage inside the version block itself, which the section's records still carry intact.
std::vector<TDamagedModule> DamagedVersionBlocks(const QByteArray &module)
{
    // The version block starts right behind its record's header, so the header size is added to
    // the record's offset.
    const qsizetype block = RecordOffset(module, std::uint32_t(TResourceType::Version)) +
                            qsizetype(sizeof(TResourceRecordHeader));
    // Overwrites bytes in place, at an offset counted from the start of the block. The replacement
    // has the same length as what it replaces, so everything behind it stays where it was. The
    // offsets follow from the layout: the key ends at 6 + 32 = 38, padding leads to 40, and 52
    // bytes of fixed info lead to 92. The child's type then lies at 92 + 4 = 96.
    const auto patched = [&](qsizetype at, QByteArray bytes) {
        QByteArray copy = module;
        copy.replace(block + at, bytes.size(), bytes);
        return copy;
    };
    // Root: lengths at 0, key at 6 ("VS_VERSION_INFO" and NUL, 32 bytes), fixed info at 40,
    // first child at 92.
    return {
        {"version_root_longer_than_block", patched(0, "\xff\xff"_ba)},
        {"version_root_too_short", patched(0, "\x04\x00"_ba)},
        {"version_root_key", patched(6, "X"_ba)},
        {"version_fixed_info_size", patched(2, "\x30\x00"_ba)},
        {"version_signature", patched(40, "\x00\x00\x00\x00"_ba)},
        {"version_child_past_parent", patched(92, "\xf0\xff"_ba)},
        {"version_child_type", patched(96, "\x07\x00"_ba)},
        {"version_child_key_unterminated", patched(92, "\x08\x00"_ba)},
    };
}

TEST(VersionInfoTest, DamagedFilesHaveNoVersionInformation)
{
    const QByteArray intact = ReadFileBytes(strResourceModule);
    // Two kinds of damage go through the same checks: general damage to the module file, and
    // damage inside the version block while the surrounding record is intact.
    std::vector<TDamagedModule> copies = DamagedCopies(intact);
    for (TDamagedModule &d : DamagedVersionBlocks(intact))
        copies.push_back(std::move(d));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TDamagedModule &damaged : copies) {
        const QString path = dir.filePath(QString::fromStdString(damaged.Name) + u".bpl"_s);
        WriteFileBytes(path, damaged.Bytes);
        const std::u16string name = Utf16(path);
        EXPECT_EQ(GetFileVersionInfoSizeW(name.c_str(), nullptr), 0u) << damaged.Name;
        std::vector<unsigned char> buffer(4096);
        // The buffer is ample and the size call is not relied on: a caller that skips it must be
        // refused as well.
        EXPECT_FALSE(GetFileVersionInfoW(name.c_str(), 0, DWORD(buffer.size()), buffer.data()))
            << damaged.Name;
    }
}

TEST(VersionInfoTest, QueriesStayInsideABlockWhoseChildIsDamaged)
{
    std::vector<unsigned char> block = VersionBlockOf(strResourceModule);
    ASSERT_FALSE(block.empty());
    // StringFileInfo claims more than its parent holds.
    block[92] = 0xF0;
    // With the byte before, in little-endian order, the child's length becomes 0x7FF0 = 32752.
    block[93] = 0x7F;
    void *value = nullptr;
    UINT length = 0;
    // The fixed info lies before the damaged child and belongs to the root, so it is still found.
    // Both queries below have to step into or past the child, and its length cannot be believed.
    EXPECT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    EXPECT_FALSE(VerQueryValueW(block.data(), strProductVersion, &value, &length));
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));

    // The lengths look plausible, 0x40 = 64 for the whole array and 0x34 = 52 for the fixed info,
    // but the key is just "V". The query must reject it by the key.
    const unsigned char garbage[64] = {0x40, 0x00, 0x34, 0x00, 0x00, 0x00, 'V', 0};
    EXPECT_FALSE(VerQueryValueW(garbage, u"\\", &value, &length));
}

TEST(VersionInfoTest, FollowsTheFileWhenItChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"changing.bpl"_s);
    const std::u16string name = Utf16(path);
    WriteFileBytes(path, ReadFileBytes(strResourceModule));
    EXPECT_GT(GetFileVersionInfoSizeW(name.c_str(), nullptr), 0u);
    QFile::remove(path);
    // The same path now holds a module without version information, so an answer remembered by
    // path alone would be wrong here.
    WriteFileBytes(path, ReadFileBytes(strPlainModule));
    EXPECT_EQ(GetFileVersionInfoSizeW(name.c_str(), nullptr), 0u);
}

TEST(ModuleTest, HInstanceNamesTheModuleOfTheCallingCode)
{
    TLoadedModule fixture(strResourceModule);
    const HMODULE module = fixture.Instance();
    ASSERT_TRUE(module);
    // Any address inside the module gives the same handle, so asking from outside about the
    // function matches what the function reports about itself.
    EXPECT_EQ(FindHInstance(fixture.Symbol("FixtureModule")), module);
    EXPECT_EQ(GetModuleName(module), strResourceModule);
    // This program's own code.
    EXPECT_NE(HInstance, module);
    EXPECT_EQ(GetModuleName(HInstance), QCoreApplication::applicationFilePath());
    // A null handle stands for the running program, as on Windows.
    EXPECT_EQ(GetModuleName(nullptr), QCoreApplication::applicationFilePath());
}

// For an intact module the loader's own answer (dladdr) is the one to match; a host that
// registers the module changes where the answer comes from, not what it is.
TEST(ModuleTest, HInstanceIsTheLowestPageTheLoaderMappedRegisteredOrNot)
{
    TLoadedModule fixture(strResourceModule);
    Dl_info loader = {};
    ASSERT_NE(dladdr(fixture.Symbol("FixtureModule"), &loader), 0);
    // dli_fbase is the address at which the loader mapped the module, and the handle is that same
    // address.
    EXPECT_EQ(fixture.Instance(), loader.dli_fbase);

    // From here until UnregisterModule the module list can answer. Handle, name and strings must
    // be the same as before, and the loader's answer must come back afterwards.
    const HMODULE registered = RegisterModule(strResourceModule, fixture.Segments());
    EXPECT_EQ(registered, loader.dli_fbase);
    EXPECT_EQ(fixture.Instance(), registered);
    EXPECT_EQ(GetModuleName(registered), strResourceModule);
    EXPECT_EQ(LoadStr(registered, 1), u"Hello, %s"_s);
    UnregisterModule(registered);
    EXPECT_EQ(fixture.Instance(), loader.dli_fbase);

    Dl_info program = {};
    // Utf16 serves merely as some function compiled into this program, to ask the loader for the
    // program's base.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&Utf16), &program), 0);
    EXPECT_EQ(HInstance, program.dli_fbase);
}

// Pages of no module, registered as one: only the module list can answer for them.
class ModuleListTest : public ::testing::Test {
protected:
    // The pages are plain heap memory, so a test has to unregister its modules before this runs;
    // otherwise the list would keep ranges that the heap may hand out again.
    void TearDown() override { std::free(FPages); }
    // Page(4) is the end of the allocation: valid as an exclusive bound, but not as an address to
    // read.
    std::uintptr_t Page(int n) const { return reinterpret_cast<std::uintptr_t>(FPages) + n * Size; }
    static HMODULE At(std::uintptr_t address)
    {
        return FindHInstance(reinterpret_cast<const void *>(address));
    }

    // Must stay declared before FPages, whose initialiser uses it: members are initialised in the
    // order of their declaration.
    const std::uintptr_t Size = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    void *FPages = std::aligned_alloc(Size, 4 * Size);
    const QString Path = u"/opt/pretend/PretendDcl250.bpl"_s;
};

TEST_F(ModuleListTest, AnswersForTheRegisteredRangesAndNothingAround)
{
    // The first segment neither starts nor ends on a page boundary, and a gap lies between Page(1)
    // + 100 and Page(2). Begins are inclusive and ends exclusive.
    const TModuleSegment segments[] = {{Page(0) + 16, Page(1) + 100}, {Page(2), Page(3)}};
    const HMODULE module = RegisterModule(Path, segments);
    // The handle is the lowest begin rounded down to its page, Page(0) + 16 to Page(0). The handle
    // itself therefore lies outside the registered range here.
    EXPECT_EQ(module, reinterpret_cast<HMODULE>(Page(0)));
    const struct {
        std::uintptr_t Address;
        bool Inside;
    } cases[] = {
        {Page(0) + 15, false}, {Page(0) + 16, true}, {Page(1) + 99, true}, {Page(1) + 100, false},
        {Page(2) - 1, false},  {Page(2), true},      {Page(3) - 1, true},  {Page(3), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(At(c.Address), c.Inside ? module : nullptr) << c.Address - Page(0);
    EXPECT_EQ(GetModuleName(module), Path);
    // Any address inside a segment gives the name too, not just the handle.
    EXPECT_EQ(GetModuleName(reinterpret_cast<HMODULE>(Page(2) + 5)), Path);

    // Registered twice, it stays until both registrations are taken back.
    EXPECT_EQ(RegisterModule(Path, segments), module);
    // The first of two takes back one registration, and the module still answers. The second one
    // removes it.
    UnregisterModule(module);
    EXPECT_EQ(At(Page(2)), module);
    UnregisterModule(module);
    EXPECT_EQ(At(Page(2)), nullptr);
    EXPECT_EQ(GetModuleName(module), QString());
    UnregisterModule(module); // once too often: nothing to take back
}

TEST_F(ModuleListTest, AModuleMappedWhereAStaleOneWasReplacesIt)
{
    // The ranges overlap from Page(1) to Page(2). Two modules cannot be mapped at the same place,
    // so the older entry must be out of date.
    const TModuleSegment stale[] = {{Page(0), Page(2)}};
    const TModuleSegment fresh[] = {{Page(1), Page(3)}};
    const HMODULE old = RegisterModule(u"/opt/pretend/GoneDcl250.bpl"_s, stale);
    const HMODULE module = RegisterModule(Path, fresh);
    // Page(0) belonged to the old module alone, yet it has no answer any more: an overlap drops
    // the whole entry, not just the shared pages.
    EXPECT_EQ(At(Page(0)), nullptr);
    EXPECT_EQ(At(Page(1)), module);
    EXPECT_EQ(GetModuleName(old), QString());
    // A late unregistration of the replaced module must not remove the one that took its place.
    UnregisterModule(old);
    EXPECT_EQ(At(Page(2)), module);
    UnregisterModule(module);
    EXPECT_EQ(At(Page(2)), nullptr);
}

TEST_F(ModuleListTest, AModuleWithoutSegmentsIsRefused)
{
    // Begin equals end, so the segment covers no address. It must be refused just like an empty
    // list, and leave nothing registered.
    const TModuleSegment empty[] = {{Page(1), Page(1)}};
    EXPECT_THROW(RegisterModule(Path, empty), EArgumentException);
    EXPECT_THROW(RegisterModule(Path, {}), EArgumentException);
    EXPECT_EQ(At(Page(1)), nullptr);
}

// Resources are read on several threads: a lookup meets a module whole or not at all.
TEST_F(ModuleListTest, LookupsOnOtherThreadsWhileModulesComeAndGo)
{
    const TModuleSegment segments[] = {{Page(0), Page(1)}, {Page(2), Page(4)}};
    // Known without asking, because the first segment starts on a page boundary. The readers can
    // thus compare against it before anything is registered.
    const auto module = reinterpret_cast<HMODULE>(Page(0));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            for (std::uintptr_t i = 0; !done; ++i) {
                // Walks over all four pages in uneven steps, with another start for each thread.
                // With pages of 4096 bytes, i = 5 and t = 2 give 4885 + 2 = 4887, which is 791
                // bytes into Page(1) and so in the gap.
                const std::uintptr_t address = Page(0) + (i * 977 + std::uintptr_t(t)) % (4 * Size);
                const HMODULE seen = At(address);
                const bool inside = address < Page(1) || address >= Page(2);
                // No answer is right at any time, as the module may be gone at that moment. Wrong
                // is another handle, or an answer for an address in the gap.
                if (seen != nullptr && (seen != module || !inside)) ++wrong;
                // Gone meanwhile, the module has no name; it never has another one.
                if (const QString name = seen ? GetModuleName(seen) : QString();
                    !name.isEmpty() && name != Path)
                    ++wrong;
            }
        });
    for (int i = 0; i < 2000; ++i) {
        RegisterModule(Path, segments);
        UnregisterModule(module);
    }
    // Has to come before the joins, since the readers loop until they see it.
    done = true;
    for (std::thread &reader : readers)
        reader.join();
    // Checked after the joins, so no reader can still add to the count.
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(At(Page(0)), nullptr);
}

TEST(ModuleTest, AddressesOutsideEveryModuleHaveNone)
{
    // The address of a local variable is valid memory but belongs to no module, unlike a null
    // pointer.
    int onTheStack = 0;
    EXPECT_EQ(FindHInstance(nullptr), nullptr);
    EXPECT_EQ(FindHInstance(&onTheStack), nullptr);
    EXPECT_TRUE(GetModuleName(&onTheStack).isEmpty());
    // Filled beforehand, so the check below shows that a failed call still writes an empty text.
    char16_t buffer[8] = {u'x', u'x'};
    EXPECT_EQ(GetModuleFileNameW(&onTheStack, buffer, 8), 0u);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST(ModuleTest, GetModuleFileNameTruncatesAsThePlatformDoes)
{
    TLoadedModule fixture(strResourceModule);
    const HMODULE module = fixture.Instance();
    const std::u16string path = Utf16(strResourceModule);
    const DWORD n = DWORD(path.size());
    // Makes sure that the first row below really has room to spare.
    ASSERT_LT(n, MAX_PATH);
    // Size is what the caller offers, Result the return value and Copied the units before the NUL.
    // A path of n units needs n + 1: with exactly n, the call returns n but keeps n - 1 units. A
    // size of 5 returns 5 and holds 4 units and the NUL.
    const struct {
        DWORD Size;
        DWORD Result;
        DWORD Copied;
    } cases[] = {
        {MAX_PATH + 1, n, n}, {n + 1, n, n}, {n, n, n - 1}, {5, 5, 4}, {1, 1, 0},
    };
    for (const auto &c : cases) {
        // Four units more than the call is told about, all '#', so a write past the given size can
        // be seen. Reading the result as a string also relies on the call having put a NUL inside
        // that size.
        std::vector<char16_t> buffer(c.Size + 4, u'#');
        EXPECT_EQ(GetModuleFileNameW(module, buffer.data(), c.Size), c.Result) << c.Size;
        EXPECT_EQ(std::u16string(buffer.data()), path.substr(0, c.Copied)) << c.Size;
        EXPECT_EQ(buffer[c.Size], u'#') << "wrote past the buffer of " << c.Size;
    }
    char16_t untouched[2] = {u'#', u'#'};
    // With size 0 there is no room even for the NUL, so the buffer must stay untouched.
    EXPECT_EQ(GetModuleFileNameW(module, untouched, 0), 0u);
    EXPECT_EQ(untouched[0], u'#');
    EXPECT_EQ(GetModuleFileNameW(module, nullptr, MAX_PATH), 0u);
}

TEST(ResourceTest, LoadStrFindsTextsByNumber)
{
    TLoadedModule fixture(strResourceModule);
    const HMODULE module = fixture.Instance();
    // The text comes back as stored, with its placeholder; filling it in is left to Format.
    EXPECT_EQ(LoadStr(module, 1), u"Hello, %s"_s);
    EXPECT_EQ(LoadStr(module, 65520), u"QVR Vorizev Uzuvid %d.%d%s for %s"_s);
    EXPECT_EQ(LoadStr(module, 7), u"Grüße ✓ 𝄞 \"quoted\"\tand a tab"_s);
    // A number that does not exist gives an empty string, as do a negative one, a module without
    // strings and an address outside every module.
    EXPECT_EQ(LoadStr(module, 2), QString());
    EXPECT_EQ(LoadStr(module, -1), QString());

    TLoadedModule plain(strPlainModule);
    EXPECT_EQ(LoadStr(plain.Instance(), 1), QString());
    int onTheStack = 0;
    EXPECT_EQ(LoadStr(&onTheStack, 1), QString());
}

TEST(ResourceTest, BitmapsAreOwnedByTheProcessTable)
{
    const QByteArray bmp = ReadFileBytes(QStringLiteral(TINY_BMP));
    TLoadedModule fixture(strResourceModule);
    const HMODULE module = fixture.Instance();

    const HBITMAP tiny = LoadBitmapW(module, u"Tiny");
    const HBITMAP again = LoadBitmapW(module, u"TINY");
    const HBITMAP spaced = LoadBitmapW(module, u"Two Words");
    ASSERT_TRUE(tiny && again && spaced);
    // Names ignore case, so both calls find the same bitmap, but each load makes a handle of its
    // own that must be deleted separately.
    EXPECT_NE(tiny, again);
    EXPECT_EQ(GetBitmapBits(tiny), bmp);
    EXPECT_EQ(GetBitmapBits(spaced), bmp);

    // The handle outlives the module it came from.
    fixture.Unload();
    EXPECT_EQ(GetBitmapBits(tiny), bmp);

    EXPECT_TRUE(DeleteObject(tiny));
    // Deleting a handle twice fails without harm, and its bits are gone. The other handle from the
    // same bitmap keeps its own.
    EXPECT_FALSE(DeleteObject(tiny));
    EXPECT_TRUE(GetBitmapBits(tiny).isEmpty());
    EXPECT_EQ(GetBitmapBits(again), bmp);
    EXPECT_TRUE(DeleteObject(again));
    EXPECT_TRUE(DeleteObject(spaced));
}

TEST(ResourceTest, MissingBitmapsGiveNoHandle)
{
    TLoadedModule fixture(strResourceModule);
    TLoadedModule plain(strPlainModule);
    int onTheStack = 0;
    // A name the module does not have, then an empty name and a null one: each gives a null handle
    // and no exception.
    EXPECT_EQ(LoadBitmapW(fixture.Instance(), u"SplashScreen48"), nullptr);
    EXPECT_EQ(LoadBitmapW(fixture.Instance(), u""), nullptr);
    EXPECT_EQ(LoadBitmapW(fixture.Instance(), nullptr), nullptr);
    // A numeric identifier below 0x10000 is never read as a text.
    EXPECT_EQ(LoadBitmapW(fixture.Instance(), reinterpret_cast<const char16_t *>(1)), nullptr);
    EXPECT_EQ(LoadBitmapW(plain.Instance(), u"Tiny"), nullptr);
    EXPECT_EQ(LoadBitmapW(&onTheStack, u"Tiny"), nullptr);
    // The null handle that a failed load returns can be passed on: it has no bits, and deleting it
    // merely reports failure.
    EXPECT_TRUE(GetBitmapBits(nullptr).isEmpty());
    EXPECT_FALSE(DeleteObject(nullptr));
}

} // namespace
