// Damaged copies of one design package, swept: hostide started on each, in a process of its
// own, may refuse the copy or load it, and must never crash, abort or hang. The areas are what
// the system loader and the IDE read of a module: the dynamic section (every byte of every
// entry up to its end, changed to a few values, and each entry zeroed), the section headers
// (with the ELF header's fields for them) and the records of the resource section. CI runs a
// fixed sample; scripts/sweep.sh runs them all (the disabled test) and prints the table.

#include "support/DamagedModules.hpp"
#include "support/Files.hpp"
#include "support/PackageFolder.hpp"

#include <rtl/ResourceFormat.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gelf.h>
#include <libelf.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

using namespace Qt::StringLiterals;

namespace {

enum class TArea { Dynamic, SectionHeaders, Resources };

const char *AreaName(TArea area)
{
    switch (area) {
    case TArea::Dynamic: return "dynamic section";
    case TArea::SectionHeaders: return "section headers";
    case TArea::Resources: return "resource records";
    }
    return "?";
}

// One damaged copy: the intact bytes with Bytes written at Offset.
struct TCase {
    TArea Area;
    std::string Place; // the entry, section header or record
    std::string Change;
    qsizetype Offset;
    QByteArray Bytes;
};

enum class TOutcome { Refused, Loaded, Crashed, Aborted, Hung };

struct TResult {
    TOutcome Outcome;
    std::string How; // how a run that failed ended, with the end of its error output
};

std::string Hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string TagName(Elf64_Sxword tag)
{
    static const std::map<Elf64_Sxword, const char *> names = {
        {DT_NULL, "DT_NULL"},
        {DT_NEEDED, "DT_NEEDED"},
        {DT_PLTRELSZ, "DT_PLTRELSZ"},
        {DT_PLTGOT, "DT_PLTGOT"},
        {DT_STRTAB, "DT_STRTAB"},
        {DT_SYMTAB, "DT_SYMTAB"},
        {DT_RELA, "DT_RELA"},
        {DT_RELASZ, "DT_RELASZ"},
        {DT_RELAENT, "DT_RELAENT"},
        {DT_STRSZ, "DT_STRSZ"},
        {DT_SYMENT, "DT_SYMENT"},
        {DT_INIT, "DT_INIT"},
        {DT_FINI, "DT_FINI"},
        {DT_SONAME, "DT_SONAME"},
        {DT_RUNPATH, "DT_RUNPATH"},
        {DT_PLTREL, "DT_PLTREL"},
        {DT_JMPREL, "DT_JMPREL"},
        {DT_INIT_ARRAY, "DT_INIT_ARRAY"},
        {DT_FINI_ARRAY, "DT_FINI_ARRAY"},
        {DT_INIT_ARRAYSZ, "DT_INIT_ARRAYSZ"},
        {DT_FINI_ARRAYSZ, "DT_FINI_ARRAYSZ"},
        {DT_FLAGS, "DT_FLAGS"},
        {DT_GNU_HASH, "DT_GNU_HASH"},
        {DT_VERSYM, "DT_VERSYM"},
        {DT_RELACOUNT, "DT_RELACOUNT"},
        {DT_FLAGS_1, "DT_FLAGS_1"},
        {DT_VERNEED, "DT_VERNEED"},
        {DT_VERNEEDNUM, "DT_VERNEEDNUM"},
    };
    const auto it = names.find(tag);
    return it != names.end() ? it->second : Hex(std::uint64_t(tag));
}

std::string RecordName(std::uint32_t type)
{
    switch (TResourceType(type)) {
    case TResourceType::PackageInfo: return "package information";
    case TResourceType::Bitmap: return "bitmap";
    case TResourceType::String: return "string";
    case TResourceType::Version: return "version information";
    case TResourceType::InterfaceStamp: return "interface stamp";
    }
    return "type " + std::to_string(type);
}

// Where the areas lie in the intact module, read through libelf.
struct TLayout {
    struct TItem {
        std::string Place;
        qsizetype Offset;
        qsizetype Size;
        qsizetype Body = 0; // bytes after the item that belong to it (a record's name and data)
    };
    std::vector<TItem> Entries, Headers, Records;
};

TLayout LayoutOf(QByteArray module)
{
    if (elf_version(EV_CURRENT) == EV_NONE) throw std::runtime_error("libelf cannot start");
    const std::unique_ptr<Elf, decltype(&elf_end)> elf(
        elf_memory(module.data(), std::size_t(module.size())), &elf_end);
    GElf_Ehdr ehdr;
    if (!elf || !gelf_getehdr(elf.get(), &ehdr)) throw std::runtime_error("the sample is no ELF");
    TLayout layout;
    for (int i = 0; i < ehdr.e_phnum; ++i) {
        GElf_Phdr phdr;
        if (!gelf_getphdr(elf.get(), i, &phdr) || phdr.p_type != PT_DYNAMIC) continue;
        for (qsizetype at = qsizetype(phdr.p_offset);
             at + qsizetype(sizeof(Elf64_Dyn)) <= qsizetype(phdr.p_offset + phdr.p_filesz);
             at += qsizetype(sizeof(Elf64_Dyn))) {
            Elf64_Dyn entry;
            std::memcpy(&entry, module.constData() + at, sizeof entry);
            layout.Entries.push_back(
                {"[" + std::to_string(layout.Entries.size()) + "] " + TagName(entry.d_tag), at,
                 qsizetype(sizeof entry)});
            // What follows the end is padding the loader never reads.
            if (entry.d_tag == DT_NULL) break;
        }
    }
    layout.Headers.push_back({"ELF header: e_shoff", offsetof(Elf64_Ehdr, e_shoff), 8});
    layout.Headers.push_back(
        {"ELF header: e_shentsize, e_shnum, e_shstrndx", offsetof(Elf64_Ehdr, e_shentsize), 6});
    std::size_t names = 0;
    elf_getshdrstrndx(elf.get(), &names);
    for (Elf_Scn *scn = elf_nextscn(elf.get(), nullptr); scn; scn = elf_nextscn(elf.get(), scn)) {
        GElf_Shdr shdr;
        if (!gelf_getshdr(scn, &shdr)) continue;
        const char *name = elf_strptr(elf.get(), names, shdr.sh_name);
        const std::size_t index = elf_ndxscn(scn);
        layout.Headers.push_back({"[" + std::to_string(index) + "] " + (name ? name : "?"),
                                  qsizetype(ehdr.e_shoff + index * ehdr.e_shentsize),
                                  qsizetype(ehdr.e_shentsize)});
        if (!name || std::strcmp(name, ResourceSectionName) != 0) continue;
        for (std::uint64_t pos = 0; pos + sizeof(TResourceRecordHeader) <= shdr.sh_size;) {
            TResourceRecordHeader record;
            std::memcpy(&record, module.constData() + shdr.sh_offset + pos, sizeof record);
            if (record.Magic != ResourceMagic) {
                pos += 4; // padding between records
                continue;
            }
            const std::uint64_t body = std::uint64_t(record.NameBytes) + record.DataBytes;
            layout.Records.push_back({RecordName(record.Type) + " record at +" + Hex(pos),
                                      qsizetype(shdr.sh_offset + pos), qsizetype(sizeof record),
                                      qsizetype(body)});
            pos += (sizeof record + body + ResourceRecordAlignment - 1) / ResourceRecordAlignment *
                   ResourceRecordAlignment;
        }
    }
    if (layout.Entries.empty() || layout.Records.empty())
        throw std::runtime_error("the sample has no dynamic section or no resource records");
    return layout;
}

void AddByte(std::vector<TCase> &cases, TArea area, const std::string &place, qsizetype offset,
             int byte, unsigned char value, const QByteArray &module)
{
    if (static_cast<unsigned char>(module[offset + byte]) == value) return;
    cases.push_back({area, place, "byte " + std::to_string(byte) + " = " + Hex(value),
                     offset + byte, QByteArray(1, char(value))});
}

// Every byte of the item changed to 0x00, 0xff and with its lowest and highest bit flipped, and
// the item zeroed; of a record's name and data, up to 16 bytes spread over them, two ways.
void AddItem(std::vector<TCase> &cases, TArea area, const TLayout::TItem &item,
             const QByteArray &module)
{
    for (int byte = 0; byte < item.Size; ++byte) {
        const auto was = static_cast<unsigned char>(module[item.Offset + byte]);
        std::vector<unsigned char> values{0x00, 0xff, static_cast<unsigned char>(was ^ 0x01),
                                          static_cast<unsigned char>(was ^ 0x80)};
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        for (unsigned char value : values)
            AddByte(cases, area, item.Place, item.Offset, byte, value, module);
    }
    cases.push_back({area, item.Place, "zeroed", item.Offset, QByteArray(item.Size, '\0')});
    const qsizetype step = std::max<qsizetype>(1, item.Body / 16);
    for (qsizetype at = 0; at < item.Body; at += step) {
        const qsizetype offset = item.Offset + item.Size + at;
        const auto was = static_cast<unsigned char>(module[offset]);
        for (unsigned char value : {static_cast<unsigned char>(was ^ 0x01), (unsigned char)0xff})
            if (value != was)
                cases.push_back({area, item.Place,
                                 "body byte " + std::to_string(at) + " = " + Hex(value), offset,
                                 QByteArray(1, char(value))});
    }
}

std::vector<TCase> AllCases(const QByteArray &module)
{
    const TLayout layout = LayoutOf(module);
    std::vector<TCase> cases;
    for (const auto &item : layout.Entries)
        AddItem(cases, TArea::Dynamic, item, module);
    for (const auto &item : layout.Headers)
        AddItem(cases, TArea::SectionHeaders, item, module);
    for (const auto &item : layout.Records)
        AddItem(cases, TArea::Resources, item, module);
    return cases;
}

// A few changes of every item: the item zeroed, a tag or type that becomes unknown, low bytes of
// what follows (values, addresses, offsets, sizes); and the copy that took hostide down.
std::vector<TCase> SampleCases(const QByteArray &module)
{
    const TLayout layout = LayoutOf(module);
    std::vector<TCase> cases;
    const auto some = [&](TArea area, const TLayout::TItem &item,
                          std::initializer_list<int> bytes) {
        cases.push_back({area, item.Place, "zeroed", item.Offset, QByteArray(item.Size, '\0')});
        for (const int byte : bytes) {
            if (byte >= item.Size) continue;
            const auto was = static_cast<unsigned char>(module[item.Offset + byte]);
            AddByte(cases, area, item.Place, item.Offset, byte,
                    static_cast<unsigned char>(was ^ (byte % 2 ? 0x80 : 0x01)), module);
        }
    };
    for (const auto &item : layout.Entries) {
        some(TArea::Dynamic, item, {0, 8, 9});
        AddByte(cases, TArea::Dynamic, item.Place, item.Offset, 3, 0xf1, module);
    }
    // sh_type, sh_offset, sh_size.
    for (const auto &item : layout.Headers)
        some(TArea::SectionHeaders, item, {4, 25, 33});
    // Magic, Type, NameBytes, DataBytes (low and high byte).
    for (const auto &item : layout.Records)
        some(TArea::Resources, item, {0, 4, 12, 16, 19});
    return cases;
}

struct TRunner {
    QByteArray Module;   // the intact design package
    QString Requirement; // the run-time package it requires
    int TimeoutMs;

    // hostide on a package folder holding the copy and its requirement, with a fresh empty
    // settings folder.
    TResult Run(const TCase &c) const
    {
        QTemporaryDir dir;
        if (!dir.isValid()) throw std::runtime_error("cannot make a folder for a case");
        const QString packages = dir.filePath(u"packages"_s);
        QDir().mkpath(packages);
        QDir().mkpath(dir.filePath(u"config"_s));
        const QString damaged = packages + u"/CwbDataDcl250.bpl"_s;
        WriteFileBytes(damaged, QByteArray(Module).replace(c.Offset, c.Bytes.size(), c.Bytes));
        if (!QFile::copy(Requirement, packages + u"/CwbDataRtl250.bpl"_s))
            throw std::runtime_error("cannot copy the requirement");

        std::vector<std::string> environment;
        for (char **e = environ; *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" &&
                name != "XDG_CONFIG_HOME")
                environment.push_back(entry);
        }
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        environment.push_back("XDG_CONFIG_HOME=" + dir.filePath(u"config"_s).toStdString());
        std::vector<char *> envp;
        for (std::string &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        std::string hostide = (BinDir() + u"/hostide"_s).toStdString();
        std::string folderOption = "--package-dir", folder = packages.toStdString();
        std::string quit = "--quit-after-start";
        char *argv[] = {hostide.data(), folderOption.data(), folder.data(), quit.data(), nullptr};
        const std::string errors = dir.filePath(u"errors.txt"_s).toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Its own process group, so that a hung run goes with the checkers it started.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, hostide.c_str(), &actions, &attributes, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (rc != 0) throw std::runtime_error("cannot start hostide");

        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        int status = 0;
        bool hung = false;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(-pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                hung = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const QString err = QString::fromLocal8Bit(ReadFileBytes(dir.filePath(u"errors.txt"_s)));
        const std::string tail = err.right(600).toStdString();
        if (hung) return {TOutcome::Hung, "no end after " + std::to_string(TimeoutMs) + " ms"};
        if (WIFSIGNALED(status)) {
            const char *name = sigabbrev_np(WTERMSIG(status));
            return {WTERMSIG(status) == SIGABRT ? TOutcome::Aborted : TOutcome::Crashed,
                    std::string("SIG") + (name ? name : "?") + ": " + tail};
        }
        if (WEXITSTATUS(status) != 0)
            return {TOutcome::Aborted,
                    "exit code " + std::to_string(WEXITSTATUS(status)) + ": " + tail};
        const bool refused = err.contains(u"CwbDataDcl250 ("_s + damaged + u"): "_s);
        return {refused ? TOutcome::Refused : TOutcome::Loaded, {}};
    }
};

struct TSweep {
    std::vector<TCase> Cases;
    std::vector<TResult> Results;
    double Seconds = 0;
};

TSweep Sweep(std::vector<TCase> cases, int timeoutMs)
{
    const QString sample = BinDir() + u"/CwbDataDcl250.bpl"_s;
    const TRunner runner{ReadFileBytes(sample), BinDir() + u"/CwbDataRtl250.bpl"_s, timeoutMs};
    TSweep sweep{std::move(cases), {}, 0};
    sweep.Results.resize(sweep.Cases.size(), {TOutcome::Aborted, "not run"});
    std::atomic<std::size_t> next{0};
    const auto start = std::chrono::steady_clock::now();
    const auto work = [&] {
        for (std::size_t i = next++; i < sweep.Cases.size(); i = next++) {
            try {
                sweep.Results[i] = runner.Run(sweep.Cases[i]);
            } catch (const std::exception &e) {
                sweep.Results[i] = {TOutcome::Aborted,
                                    std::string("the case could not run: ") + e.what()};
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        workers.emplace_back(work);
    for (std::thread &worker : workers)
        worker.join();
    sweep.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return sweep;
}

// One row per area and place, then a total per area and one for all.
std::string Table(const TSweep &sweep)
{
    struct TCounts {
        int Cases = 0;
        int By[5] = {};
    };
    std::vector<std::pair<std::string, TCounts>> rows;
    std::map<std::string, std::size_t> rowOf;
    std::map<TArea, TCounts> areas;
    TCounts all;
    for (std::size_t i = 0; i < sweep.Cases.size(); ++i) {
        const TCase &c = sweep.Cases[i];
        const std::string key = std::string(AreaName(c.Area)) + " | " + c.Place;
        if (!rowOf.count(key)) {
            rowOf[key] = rows.size();
            rows.push_back({key, {}});
        }
        for (TCounts *counts : {&rows[rowOf[key]].second, &areas[c.Area], &all}) {
            ++counts->Cases;
            ++counts->By[int(sweep.Results[i].Outcome)];
        }
    }
    std::string table = "| area | place | cases | refused | loaded | crashed | aborted | hung |\n"
                        "|---|---|---:|---:|---:|---:|---:|---:|\n";
    const auto line = [&](const std::string &what, const TCounts &n) {
        table += "| " + what + " | " + std::to_string(n.Cases);
        for (const int count : n.By)
            table += " | " + std::to_string(count);
        table += " |\n";
    };
    for (const auto &[key, counts] : rows)
        line(key, counts);
    for (const auto &[area, counts] : areas)
        line(std::string(AreaName(area)) + " | all", counts);
    line("all | all", all);
    return table;
}

// Every case that took hostide down, with how.
std::string Failures(const TSweep &sweep)
{
    std::string text;
    for (std::size_t i = 0; i < sweep.Cases.size(); ++i) {
        const TResult &r = sweep.Results[i];
        if (r.Outcome == TOutcome::Refused || r.Outcome == TOutcome::Loaded) continue;
        const TCase &c = sweep.Cases[i];
        text +=
            std::string(AreaName(c.Area)) + ", " + c.Place + ", " + c.Change + ": " + r.How + "\n";
    }
    return text;
}

void ExpectNoneTookHostideDown(const TSweep &sweep)
{
    std::printf("%zu damaged copies in %.1f s\n%s", sweep.Cases.size(), sweep.Seconds,
                Table(sweep).c_str());
    std::fflush(stdout);
    EXPECT_EQ(Failures(sweep), std::string());
}

// Under the sanitizers a start takes some seconds; a hang is one that never ends.
constexpr int TimeoutMs = 120'000;

TEST(DamageSweep, ASampleOfDamagedCopiesNeverTakesHostideDown)
{
    const QByteArray module = ReadFileBytes(BinDir() + u"/CwbDataDcl250.bpl"_s);
    std::vector<TCase> cases = SampleCases(module);
    // The copy that took hostide down once: its string table size of an unknown kind.
    const QByteArray known = WithoutStringTableSize(module);
    qsizetype at = 0;
    while (module[at] == known[at])
        ++at;
    cases.push_back({TArea::Dynamic, "DT_STRSZ as 0xf100000a", "the copy that took hostide down",
                     at, known.mid(at, 1)});
    ASSERT_GT(cases.size(), 100u);
    const TSweep sweep = Sweep(std::move(cases), TimeoutMs);
    ExpectNoneTookHostideDown(sweep);
    // Each kind of outcome a damaged copy may have is met: the sample is no set of no-ops.
    for (const TOutcome outcome : {TOutcome::Refused, TOutcome::Loaded})
        EXPECT_TRUE(std::any_of(sweep.Results.begin(), sweep.Results.end(),
                                [&](const TResult &r) { return r.Outcome == outcome; }));
}

TEST(DamageSweep, DISABLED_EveryDamagedCopyNeverTakesHostideDown)
{
    const QByteArray module = ReadFileBytes(BinDir() + u"/CwbDataDcl250.bpl"_s);
    ExpectNoneTookHostideDown(Sweep(AllCases(module), TimeoutMs));
}

} // namespace
