// vu_scale_floor: what loading the packages costs at the least. It links what hostide links,
// then dlopens each module a list names, in the list's order and as hostide does (RTLD_NOW |
// RTLD_LOCAL, one call per module, then once more by its file name with RTLD_NOLOAD so that the
// loader lists that name), and dlcloses them in reverse order; nothing else.
//
//   vu_scale_floor <list file, one module path a line> <marks file>
//
// The marks file gets a line "<step> <ns>" on the monotonic clock when all are open
// ("loaded") and when the closing starts ("closing"), as hostide's --marks does.

#include <dlfcn.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

long long Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vu_scale_floor <module list> <marks file>\n");
        return 2;
    }
    std::ifstream list(argv[1]);
    std::vector<std::string> paths;
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) paths.push_back(line);
    std::FILE *marks = std::fopen(argv[2], "w");
    if (!list.eof() || paths.empty() || !marks) {
        std::fprintf(stderr, "vu_scale_floor: cannot read %s or write %s\n", argv[1], argv[2]);
        return 2;
    }

    std::vector<void *> handles;
    handles.reserve(paths.size());
    for (const std::string &path : paths) {
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "vu_scale_floor: %s\n", dlerror());
            return 1;
        }
        handles.push_back(handle);
        const std::string name = path.substr(path.rfind('/') + 1);
        if (void *again = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) dlclose(again);
    }
    std::fprintf(marks, "loaded %lld\n", Now());
    std::fprintf(marks, "closing %lld\n", Now());
    std::fflush(marks);
    while (!handles.empty()) {
        dlclose(handles.back());
        handles.pop_back();
    }
    std::fclose(marks);
    return 0;
}
