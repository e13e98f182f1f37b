// Translated texts that are format strings: a broken catalog entry never costs the text.
#include <gtest/gtest.h>

#include <string>

#include "playlists/translate.h"

namespace lapsong {
namespace {

std::string formatted(const char* english, const char* translated, const std::string& name, int count) {
    return formatTranslated(english, translated, fmt::make_format_args(name, count));
}

TEST(Translate, ABrokenTranslationFallsBackToTheEnglishText) {
    struct Case {
        const char* translated;
        std::string shown;
    };
    const char* english = "Restoring {}… {} files";
    const Case cases[] = {
        {"Wiederherstellen von {} … {} Dateien", "Wiederherstellen von Mix … 3 Dateien"},
        {english, "Restoring Mix… 3 files"},                     // no translation: gettext hands back the text
        {"{} {} {} Dateien", "Restoring Mix… 3 files"},          // a placeholder too many
        {"Wiederherstellen {:d}", "Restoring Mix… 3 files"},     // a placeholder of the wrong kind
        {"Wiederherstellen {", "Restoring Mix… 3 files"},        // not a format string at all
        {"Wiederherstellen {1} {0}", "Wiederherstellen 3 Mix"},  // its own order is fine
    };
    for (const Case& c : cases) EXPECT_EQ(formatted(english, c.translated, "Mix", 3), c.shown) << c.translated;
}

TEST(Translate, WithoutACatalogEveryTextIsTheEnglishOne) {
    EXPECT_STREQ(tr("Create playlists"), "Create playlists");
    EXPECT_STREQ(trc("backup", "Delete"), "Delete");
    EXPECT_STREQ(trn("{} songs", "{} songs", 1), "{} songs");
    EXPECT_EQ(trnFormat("{} ({} songs)", "{} ({} songs)", 1, "Mix", 1), "Mix (1 songs)");
    EXPECT_EQ(trFormat("Something went wrong: {}", "the drive is gone"), "Something went wrong: the drive is gone");
}

}  // namespace
}  // namespace lapsong
