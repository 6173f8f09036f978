// The text forms of a run's values: what each reader takes and refuses,
// and that a default written for --help or the studio reads back as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/preview/formats/OptionValues.h"
#include "tools/preview/running/PreviewSettings.h"

namespace {

// A text and whether its reader should take it. The value it gives is not compared here but in the
// tests further down.
struct FormCase {
    std::string text;
    bool read;  // taken
};

// The readers fill different types, so each is wrapped in a lambda that drops the value and
// returns only whether the text was taken. One loop can then try them all.
TEST(RunValues, EachFormTakesItsTextAndNothingElse) {
    struct Form {
        const char* name;
        // A plain function pointer, so the lambdas below may not capture anything.
        bool (*read)(const std::string&);
        std::vector<FormCase> cases;
    };
    const std::vector<Form> forms = {
        {"size",
         [](const std::string& t) {
             int w = 0, h = 0;
             return preview::ReadSize(t, &w, &h);
         },
         {{"256x256", true},
          {"320X240", true},
          {"-1x5", true},  // read; CheckSettings refuses the side
          {"256", false},
          {"256x", false},
          {"x256", false},
          {"256 x 256", false},
          {"2.5x4", false},
          {"+4x4", false}}},
        {"point",
         [](const std::string& t) {
             float p[3];
             return preview::ReadPoint(t, p);
         },
         {{"0,30,140", true},
          {"-1.5,2e3,0.25", true},
          {"1,2", false},
          {"1,2,3,4", false},
          {"1,,3", false},
          {"inf,0,0", false},
          {"nan,0,0", false},
          {"1;2;3", false}}},
        {"times",
         [](const std::string& t) {
             std::vector<int> times;
             return preview::ReadTimes(t, &times);
         },
         {{"0", true},
          {"0,100,350", true},
          {"0, 100 ,350", true},
          {"350,0", true},  // read; the order is the schedule's to check
          {"", false},
          {"0,,1", false},
          {"0 100", false},
          {"-5", false},
          {"1.5", false},
          {"1e2", false},
          {"99999999999", false}}},
        {"colour",
         [](const std::string& t) {
             uint32_t argb = 0;
             return preview::ReadHexColor(t, &argb);
         },
         {{"141418", true},
          {"80FFffFF", true},
          {"#141418", true},
          {"0x141418", true},
          {"0X80141418", true},
          {"1414", false},
          {"1414181", false},
          {"blue", false},
          {"#0x141418", false},
          {"-14141", false},
          {" 141418", false}}},
    };
    for (const Form& form : forms) {
        for (const FormCase& c : form.cases) {
            // The quotes make an empty text or a leading space visible in a failure.
            SCOPED_TRACE(std::string(form.name) + " '" + c.text + "'");
            EXPECT_EQ(form.read(c.text), c.read);
        }
    }
}

// Acceptance alone would not notice swapped channels or lost entries, so the values are compared
// here.
TEST(RunValues, ValuesReadAsWritten) {
    uint32_t argb = 0;
    ASSERT_TRUE(preview::ReadHexColor("#20305080", &argb));
    // Eight digits carry alpha first: 20 is the alpha, 305080 the colour. Six digits leave it out
    // and are read as opaque, so 203050 becomes FF203050.
    EXPECT_EQ(argb, 0x20305080u);
    ASSERT_TRUE(preview::ReadHexColor("203050", &argb));
    EXPECT_EQ(argb, 0xFF203050u);
    std::vector<int> times;
    ASSERT_TRUE(preview::ReadTimes("0, 100,350", &times));
    EXPECT_EQ(times, (std::vector<int>{0, 100, 350}));
}

// --help shows the defaults in these forms and the studio sends its
// colour in one: each reads back as the setting it came from.
TEST(RunValues, DefaultsWrittenReadBack) {
    const preview::PreviewSettings defaults;
    // Start at zero, so a reader that returned true without storing anything would be noticed.
    int width = 0, height = 0;
    ASSERT_TRUE(
        preview::ReadSize(preview::FormatSize(defaults.width, defaults.height), &width, &height));
    EXPECT_EQ(width, defaults.width);
    EXPECT_EQ(height, defaults.height);
    for (const float* point : {defaults.camera.position, defaults.camera.target, defaults.box}) {
        float read[3] = {};
        ASSERT_TRUE(preview::ReadPoint(preview::FormatPoint(point), read));
        for (int i = 0; i < 3; ++i) {
            // Compared exactly, not within a tolerance: the written text must keep enough digits
            // to give back the same float.
            EXPECT_EQ(read[i], point[i]);
        }
    }
    // Zero needs all of its eight digits written. Shortened to six it would read back as FF000000,
    // opaque black instead of transparent.
    for (uint32_t colour : {defaults.background, 0x00000000u, 0x80FFFFFFu}) {
        uint32_t read = 0;
        ASSERT_TRUE(preview::ReadHexColor(preview::FormatHexColor(colour), &read));
        EXPECT_EQ(read, colour);
    }
    for (preview::EventLayout layout : {preview::EventLayout::Row, preview::EventLayout::Scatter}) {
        // Starts as Row, so the pass with Scatter is the one that proves the reader stores its
        // result.
        preview::EventLayout read = preview::EventLayout::Row;
        ASSERT_TRUE(preview::ReadLayout(preview::LayoutName(layout), &read));
        EXPECT_EQ(read, layout);
    }
    preview::EventLayout read = preview::EventLayout::Row;
    // A name that is no layout must be refused, not taken as a default.
    EXPECT_FALSE(preview::ReadLayout("grid", &read));
}

}  // namespace
