#include "platform/process.h"

#include <fmt/format.h>

namespace lapsong {

void prepareProcess() {}

void reportStartupFailure(std::string_view description) { fmt::print(stderr, "Error: {}\n", description); }

}  // namespace lapsong
