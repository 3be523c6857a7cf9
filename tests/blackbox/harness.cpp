#include "harness.h"

#include <cstring>

namespace harness {
namespace {

Settings &mutable_settings()
{
    static Settings s;
    return s;
}

bool take(const char *arg, const char *flag, std::string &value)
{
    const size_t n = strlen(flag);
    if (strncmp(arg, flag, n) != 0) return false;
    value = arg + n;
    return true;
}

}  // namespace

const Settings &settings()
{
    return mutable_settings();
}

std::string parse(int argc, char **argv)
{
    Settings &s = mutable_settings();
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (take(argv[i], "--teskel=", s.teskel) || take(argv[i], "--double-dir=", s.double_dir))
            continue;
        if (take(argv[i], "--runner=", value)) {
            s.runner.push_back(value);
        } else if (strcmp(argv[i], "--ptest") == 0) {
            s.ptest = true;
        } else {
            return std::string("unknown argument '") + argv[i] + "'";
        }
    }
    if (s.teskel.empty() || s.double_dir.empty())
        return "usage: teskel_blackbox --teskel=PATH --double-dir=DIR [--runner=ARG...] [--ptest] "
               "[GoogleTest flags]";
    return {};
}

}  // namespace harness
