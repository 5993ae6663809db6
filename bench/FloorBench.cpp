// The floor for the whole-tree find: PCRE2's JIT, one match per text, over the viewer's texts
// packed end to end in pre-order, with no tree to walk. Compiled and matched with the options
// TRegEx uses (UTF, no empty match); its texts are valid UTF-16, so it checks none.

#include "BenchSupport.hpp"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstdint>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct TPackedTexts {
    std::vector<char16_t> Chars;
    std::vector<std::uint32_t> Starts; // one per text, and the end
};

TPackedTexts PackPreOrder(TTreeView *tree)
{
    TPackedTexts packed;
    packed.Starts.reserve(std::size_t(tree->Items()->Count()) + 1);
    for (TTreeNode *n = tree->Items()->GetFirstNode(); n; n = n->GetNext()) {
        packed.Starts.push_back(std::uint32_t(packed.Chars.size()));
        const QStringView text = n->Text();
        packed.Chars.insert(packed.Chars.end(), text.utf16(), text.utf16() + text.size());
    }
    packed.Starts.push_back(std::uint32_t(packed.Chars.size()));
    packed.Chars.push_back(u'\0'); // an empty text at the end still has a valid address
    return packed;
}

struct TCodeDeleter {
    void operator()(pcre2_code *code) const noexcept { pcre2_code_free(code); }
    void operator()(pcre2_match_data *data) const noexcept { pcre2_match_data_free(data); }
};

void PcreJitWalk(benchmark::State &state)
{
    Guarded(state, [&] {
        const TPackedTexts packed = PackPreOrder(SharedViewer(int(state.range(0))).Packages());
        const QString pattern = NoMatchPattern();
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        std::unique_ptr<pcre2_code, TCodeDeleter> code(
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                          PCRE2_UTF, &errorCode, &errorOffset, nullptr));
        if (!code || pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) != 0) {
            state.SkipWithError("PCRE2 could not compile the pattern to machine code");
            return;
        }
        std::unique_ptr<pcre2_match_data, TCodeDeleter> data(pcre2_match_data_create(1, nullptr));
        const std::size_t iTexts = packed.Starts.size() - 1;
        int iMatches = 0;
        for (auto _ : state) {
            iMatches = 0;
            for (std::size_t i = 0; i < iTexts; ++i) {
                const std::uint32_t start = packed.Starts[i];
                iMatches +=
                    pcre2_jit_match(
                        code.get(), reinterpret_cast<PCRE2_SPTR>(packed.Chars.data() + start),
                        packed.Starts[i + 1] - start, 0, PCRE2_NOTEMPTY, data.get(), nullptr) >= 0;
            }
        }
        if (iMatches) state.SkipWithError("the pattern that should match nothing matched");
        state.counters["nodes"] = double(iTexts);
    });
}

} // namespace

void RegisterFloorBenchmarks()
{
    RegisterEach("Floor/PcreJitWalk", PcreJitWalk, 0.2, benchmark::kMillisecond);
}
