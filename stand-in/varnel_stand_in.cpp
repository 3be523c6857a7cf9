// A stand-in for the device's board-identity library, for building and running
// teskel on a machine that has none. It knows a single value, "HWID".
#include <stdlib.h>
#include <string.h>

#include "varnel.h"

namespace {

constexpr char placeholder_hwid[] = "stand-in-0000";

}  // namespace

char *varnel_get_single(const char *name)
{
    if (name == nullptr || strcmp(name, "HWID") != 0) {
        return nullptr;
    }
    auto *value = static_cast<char *>(malloc(sizeof placeholder_hwid));
    if (value != nullptr) {
        memcpy(value, placeholder_hwid, sizeof placeholder_hwid);
    }
    return value;
}
