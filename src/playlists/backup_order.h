#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lapsong {

// True when backup `a` is listed before backup `b`: names made by the program
// ("YYYY-MM-DDThh-mm-ssZ", perhaps followed by "-N") come first, newest time first and, within one
// second, the greater counter first as a number (…, -10, -9, …, -1, then the bare time stamp);
// every other name follows in descending byte order.
bool listedBefore(std::string_view a, std::string_view b);

void sortBackupsNewestFirst(std::vector<std::string>& names);

}  // namespace lapsong
