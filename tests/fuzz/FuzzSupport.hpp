#pragma once

// What the fuzz targets share: failing loudly on a broken promise, and cutting an input into
// fields.

#include <QByteArrayView>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#ifdef VU_FUZZ_REPLAY
// Replaying kept inputs in a test: the test that replays the input fails, the others go on.
class TBrokenPromise : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void FuzzFail(const char *promise, const QString &detail)
{
    throw TBrokenPromise(QStringLiteral("Broken promise: %1\n%2")
                             .arg(QString::fromUtf8(promise), detail)
                             .toStdString());
}
#else
// Stops the run on a broken promise, so libFuzzer keeps the input that broke it.
[[noreturn]] inline void FuzzFail(const char *promise, const QString &detail)
{
    std::fprintf(stderr, "Broken promise: %s\n%s\n", promise, detail.toUtf8().constData());
    std::abort();
}
#endif

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition)) FuzzFail(#condition, (detail));                                          \
    } while (false)

// The input's fields between NUL bytes, at most maxFields; the last one takes the rest.
inline std::vector<QByteArrayView> SplitFields(QByteArrayView input, int maxFields)
{
    std::vector<QByteArrayView> fields;
    while (int(fields.size()) + 1 < maxFields) {
        const qsizetype nul = input.indexOf('\0');
        if (nul < 0) break;
        fields.push_back(input.first(nul));
        input = input.sliced(nul + 1);
    }
    fields.push_back(input);
    return fields;
}
