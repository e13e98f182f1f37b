// The order of the backup list. Bytes alone put base-10 after base-9 (and base-12 after base-2),
// so ten backups in one second would not read newest first; the counter is compared as a number.
#include "playlists/backup_order.h"

#include <algorithm>
#include <optional>

namespace lapsong {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct TimeStamped {
    std::string_view stamp;    // "YYYY-MM-DDThh-mm-ssZ"
    std::string_view counter;  // digits after "-", leading zeros dropped; empty for the bare stamp
};

std::optional<TimeStamped> timeStamped(std::string_view name) {
    constexpr std::string_view kShape = "0000-00-00T00-00-00Z";  // 0 stands for any digit
    if (name.size() < kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == '0' ? !isDigit(name[i]) : name[i] != kShape[i]) return std::nullopt;
    }
    std::string_view counter = name.substr(kShape.size());
    if (!counter.empty()) {
        if (counter.size() < 2 || counter[0] != '-') return std::nullopt;
        counter.remove_prefix(1);
        if (!std::all_of(counter.begin(), counter.end(), isDigit)) return std::nullopt;
        counter.remove_prefix(std::min(counter.find_first_not_of('0'), counter.size()));
    }
    return TimeStamped{name.substr(0, kShape.size()), counter};
}

}  // namespace

bool listedBefore(std::string_view a, std::string_view b) {
    const auto stampedA = timeStamped(a);
    const auto stampedB = timeStamped(b);
    if (stampedA.has_value() != stampedB.has_value()) return stampedA.has_value();
    if (stampedA) {
        if (stampedA->stamp != stampedB->stamp) return stampedA->stamp > stampedB->stamp;
        // Numbers of any length: the longer is the greater, else the digits decide.
        if (stampedA->counter.size() != stampedB->counter.size()) {
            return stampedA->counter.size() > stampedB->counter.size();
        }
        if (stampedA->counter != stampedB->counter) return stampedA->counter > stampedB->counter;
    }
    // Other names, and one counter written two ways ("-01" and "-1"): the greater bytes first.
    return a > b;
}

void sortBackupsNewestFirst(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return listedBefore(a, b); });
}

}  // namespace lapsong
