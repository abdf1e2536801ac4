// The platform's command line: what each accepted form sets, and what is refused.
#include "platform/entry/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Puts a program name in front as argv[0], so the listed arguments start at index 1 as they would
// from main. The vector is taken by value, so inserting never touches the caller's list.
bool Parse(std::vector<const char*> args, platform::Options* options, std::string* error) {
    args.insert(args.begin(), "vantor-demo");
    return platform::ParseOptions(int(args.size()), args.data(), options, error);
}

TEST(Options, NoneGivenLeavesEverythingUnset) {
    platform::Options o;
    std::string error;
    ASSERT_TRUE(Parse({}, &o, &error));
    EXPECT_FALSE(o.help || o.version || o.headless || o.fixedClock || o.modesGiven);
    // A negative value means no limit was given. Zero is a real limit, as the test below shows.
    EXPECT_LT(o.seconds, 0);
    EXPECT_LT(o.frames, 0);
    EXPECT_TRUE(o.capture.empty());
}

TEST(Options, EveryOptionInBothForms) {
    platform::Options o;
    std::string error;
    // Mixes the separate-value form with the joined "=value" form. The clock value 4294967295 is
    // the largest 32-bit unsigned number and is accepted, while 4294967296 is refused in the cases
    // below.
    ASSERT_TRUE(Parse({"--headless", "--seconds", "2.5", "--frames=100", "--clock-ms", "4294967295",
                       "--capture=out.png", "--modes", "1024x768:22,800x600:23"},
                      &o, &error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.frames, 100);
    EXPECT_TRUE(o.fixedClock);
    EXPECT_EQ(o.clockMs, 4294967295u);
    EXPECT_EQ(o.capture, "out.png");
    // Each mode is read as width "x" height ":" format. The list is split on commas and kept in
    // the order given.
    ASSERT_TRUE(o.modesGiven);
    ASSERT_EQ(o.modes.size(), 2u);
    EXPECT_EQ(o.modes[0].width, 1024u);
    EXPECT_EQ(o.modes[0].height, 768u);
    EXPECT_EQ(o.modes[0].format, 22u);
    EXPECT_EQ(o.modes[1].format, 23u);
}

TEST(Options, AnEmptyModeListMeansNoModes) {
    platform::Options o;
    std::string error;
    // An empty value still sets modesGiven. An empty list is therefore different from leaving out
    // --modes.
    ASSERT_TRUE(Parse({"--modes", ""}, &o, &error));
    EXPECT_TRUE(o.modesGiven);
    EXPECT_TRUE(o.modes.empty());
    // The same Options is reused here. This checks that the joined empty form also marks the list
    // as given.
    ASSERT_TRUE(Parse({"--modes="}, &o, &error));
    EXPECT_TRUE(o.modesGiven);
}

TEST(Options, ZeroFramesAndZeroSecondsAreLimits) {
    platform::Options o;
    std::string error;
    // Unlike the negative defaults, zero is kept as a limit of zero.
    ASSERT_TRUE(Parse({"--frames", "0", "--seconds", "0"}, &o, &error));
    EXPECT_EQ(o.frames, 0);
    EXPECT_EQ(o.seconds, 0);
}

// The name becomes the suffix of the test's name through the lambda closing the instantiation. It
// must therefore be a valid test identifier and unique among the cases.
struct Refused {
    const char* name;
    std::vector<const char*> args;
};

class OptionsRefused : public testing::TestWithParam<Refused> {};

// A refusal must both return false and fill in a reason.
TEST_P(OptionsRefused, ParsingFailsWithAReason) {
    platform::Options o;
    std::string error;
    EXPECT_FALSE(Parse(GetParam().args, &o, &error));
    EXPECT_FALSE(error.empty());
}

// "--capture --headless" and "--capture -h" are refused because a separate value that starts with
// a dash is not taken as a value. The joined form in the next test allows it. Single-dash forms,
// extra points, "inf", signs and empty list entries are all refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsRefused,
    testing::Values(Refused{"UnknownOption", {"--fullscreen"}}, Refused{"StrayArgument", {"demo"}},
                    Refused{"SingleDash", {"-h"}}, Refused{"MissingValue", {"--frames"}},
                    Refused{"FramesNotANumber", {"--frames", "ten"}},
                    Refused{"FramesNegative", {"--frames", "-1"}},
                    Refused{"FramesOverflow", {"--frames", "99999999999999999999"}},
                    Refused{"SecondsNegative", {"--seconds", "-1"}},
                    Refused{"SecondsNotFinite", {"--seconds", "inf"}},
                    Refused{"SecondsTwoPoints", {"--seconds", "1.2.3"}},
                    Refused{"ClockTooLarge", {"--clock-ms", "4294967296"}},
                    Refused{"ClockEmpty", {"--clock-ms="}},
                    Refused{"CaptureEmpty", {"--capture", ""}},
                    Refused{"ModeWithoutFormat", {"--modes", "800x600"}},
                    Refused{"ModeWithoutHeight", {"--modes", "800:22"}},
                    Refused{"ModeZeroWidth", {"--modes", "0x600:22"}},
                    Refused{"ModeTrailingComma", {"--modes", "800x600:22,"}},
                    Refused{"ModeLeadingComma", {"--modes", ",800x600:22"}},
                    Refused{"ModeSigned", {"--modes", "800x600:-22"}},
                    Refused{"FlagWithValue", {"--headless=yes"}},
                    Refused{"ValueIsAnOption", {"--capture", "--headless"}},
                    Refused{"ValueIsAShortOption", {"--capture", "-h"}}),
    [](const testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// Only with "=" can a value begin with a dash, such as "-odd.png".
TEST(Options, AValueMayStartWithADashWhenJoinedByEquals) {
    platform::Options o;
    std::string error;
    ASSERT_TRUE(Parse({"--capture=-odd.png"}, &o, &error)) << error;
    EXPECT_EQ(o.capture, "-odd.png");
}

// Paths compared as files: the same entry however the folders are spelled, or the same file
// by another name; the log need not exist yet.
class SameFile : public testing::Test {
  protected:
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the real folder name. Changing
    // into that folder makes every relative path in the cases resolve inside it.
    void SetUp() override {
        char pattern[] = "/tmp/vantor-options-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        std::filesystem::create_directory("sub");
    }
    // The working directory is restored before the folder is removed, so the process is not left
    // inside a deleted directory.
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    std::string folder_;
    std::filesystem::path previous_;
};

TEST_F(SameFile, NamesOfTheLogAndOfOtherFiles) {
    struct Case {
        std::string path;
        bool same;
    };
    // Dot segments, a doubled slash, an absolute path and a path that leaves the folder and comes
    // back through its own name all reach the same entry. "Log.txt" differs because case counts,
    // and "sub" is a folder.
    const std::vector<Case> cases = {
        {"log.txt", true},
        {"./log.txt", true},
        {"sub/../log.txt", true},
        {".//log.txt", true},
        {folder_ + "/log.txt", true},
        {"../" + std::filesystem::path(folder_).filename().string() + "/log.txt", true},
        {"sub/log.txt", false},
        {"log.txt.png", false},
        {"Log.txt", false},
        {"sub", false},
        {"last-frame.png", false},
    };
    // Each case is checked before and after the log exists, so a match must not depend on the file
    // being there.
    for (bool logExists : {false, true}) {
        // The temporary stream is written and closed at the end of this statement, before the
        // cases run.
        if (logExists) std::ofstream("log.txt") << "a run log\n";
        for (const Case& c : cases)
            EXPECT_EQ(platform::SameFile(c.path, "log.txt"), c.same) << c.path << " " << logExists;
    }
    // Another name of the log itself.
    std::filesystem::create_symlink("log.txt", "link.png");
    std::filesystem::create_hard_link("log.txt", "sub/hard.png");
    // The symlink and the hard link in "sub" are other names of the same file, even with a
    // different folder and extension.
    EXPECT_TRUE(platform::SameFile("link.png", "log.txt"));
    EXPECT_TRUE(platform::SameFile("sub/hard.png", "log.txt"));
}

}  // namespace
