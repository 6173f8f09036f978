// Parameter records: which constructor gives which type code, and the text
// form of every type code, including the longest forms and texts too long
// for the caller's 256-character buffer.
#include <float.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/_INCLUDE/kivQModule.h"
#include "tests/support/FaultPlatform.h"

namespace {

// What ToString writes into a buffer that held junk before; the bytes after
// the 256 the caller owns must stay untouched.
std::string TextForm(kivParam& record) {
    // The 8 bytes past the caller's 256 are a guard zone: they stay 'x' unless ToString writes too
    // far.
    char buffer[KIV_TEXT_SIZE + 8];
    memset(buffer, 'x', sizeof buffer);
    record.ToString(buffer);
    for (size_t i = KIV_TEXT_SIZE; i < sizeof buffer; ++i) {
        EXPECT_EQ(buffer[i], 'x') << "written past the buffer at " << i;
    }
    // The search stops at the buffer's end, so a missing terminator is reported as a failure and
    // an empty string comes back, instead of the string constructor reading on past the array.
    const void* end = memchr(buffer, '\0', KIV_TEXT_SIZE);
    EXPECT_NE(end, nullptr) << "text form not terminated within the buffer";
    return end != nullptr ? std::string(buffer) : std::string();
}

// Bound values for the table below; never written.
char emptyText[1] = "";
char someText[] = "white smoke";
int32_t intZero = 0;
int32_t intNegative = -42;
int32_t intMin = INT_MIN;
float floatOne = 1.0f;
float floatQuarter = 0.25f;
float floatNegative = -2.5f;
float floatMax = FLT_MAX;
uint32_t colorZero = 0;
uint32_t colorWhite = 0xFFFFFFFFu;
// Colors print from the top byte down: 0x80 gives 128, 0xFF gives 255, and the two low bytes give
// 0, so the text is "128 255 0 0".
uint32_t colorHalfRed = 0x80FF0000u;
uint32_t colorBytes = 0x01020304u;  // memory order is 04 03 02 01 on little-endian
float floatsZero[2] = {0.0f, 0.0f};
float floats3[3] = {1.0f, 2.5f, -3.0f};
float floats4[4] = {0.1f, -0.5f, 10.0f, 100.25f};
float floats5[5] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
int32_t ints2[2] = {4, -7};
int32_t ints3[3] = {0, 1, 2};
int32_t ints4[4] = {-1, -2, -3, -4};
int32_t ints5[5] = {INT_MIN, INT_MAX, 0, 7, -7};

// The data pointer is untyped so that one table can hold every kind of value; the type code alone
// tells the record how to read it, and the two must agree in each row.
struct TextFormCase {
    const char* label;
    int32_t type;
    void* data;
    const char* expected;
};

// A single float prints with five decimals, while floats in a group print with two, separated by
// spaces. The last five rows point at a valid integer, yet their codes have no text form and must
// give an empty string. PARAM_CUSTOM is tested apart because it needs a formatter.
const TextFormCase TEXT_FORM_CASES[] = {
    {"string", PARAM_STRING, someText, "white smoke"},
    {"empty string", PARAM_STRING, emptyText, ""},
    {"int zero", PARAM_INT, &intZero, "0"},
    {"int negative", PARAM_INT, &intNegative, "-42"},
    {"int minimum", PARAM_INT, &intMin, "-2147483648"},
    {"float one", PARAM_FLOAT, &floatOne, "1.00000"},
    {"float quarter", PARAM_FLOAT, &floatQuarter, "0.25000"},
    {"float negative", PARAM_FLOAT, &floatNegative, "-2.50000"},
    {"float largest", PARAM_FLOAT, &floatMax, "340282346638528859811704183484516925440.00000"},
    {"color zero", PARAM_COLOR, &colorZero, "0 0 0 0"},
    {"color white", PARAM_COLOR, &colorWhite, "255 255 255 255"},
    {"color half red", PARAM_COLOR, &colorHalfRed, "128 255 0 0"},
    {"color alpha red green blue", PARAM_COLOR, &colorBytes, "1 2 3 4"},
    {"float2 zeros", PARAM_FLOAT2, floatsZero, "0.00 0.00"},
    {"float3", PARAM_FLOAT3, floats3, "1.00 2.50 -3.00"},
    {"float4", PARAM_FLOAT4, floats4, "0.10 -0.50 10.00 100.25"},
    {"float5", PARAM_FLOAT5, floats5, "1.00 2.00 3.00 4.00 5.00"},
    {"int2", PARAM_INT2, ints2, "4 -7"},
    {"int3", PARAM_INT3, ints3, "0 1 2"},
    {"int4", PARAM_INT4, ints4, "-1 -2 -3 -4"},
    {"int5 extremes", PARAM_INT5, ints5, "-2147483648 2147483647 0 7 -7"},
    {"notext", PARAM_NOTEXT, &intNegative, ""},
    {"type 0", 0, &intNegative, ""},
    {"type -1", -1, &intNegative, ""},
    {"type 15", 15, &intNegative, ""},
    {"type INT_MIN", INT_MIN, &intNegative, ""},
};

TEST(ParamTextForm, EveryTypeCode) {
    for (const TextFormCase& c : TEXT_FORM_CASES) {
        kivParam record("value", c.type, c.data, -1);
        EXPECT_EQ(TextForm(record), c.expected) << c.label;
    }
}

// One piece is a sign, 39 digits, a point and 2 decimals, 43 characters. Five of them with 4
// spaces make 219, or 220 with the terminator, which fits in 256.
TEST(ParamTextForm, FiveLargestNegativeFloatsFit) {
    float values[5] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    std::string piece = "-340282346638528859811704183484516925440.00";
    std::string expected = piece;
    for (int i = 1; i < 5; ++i) {
        expected += " " + piece;
    }
    kivParam record("corners", PARAM_FLOAT5, values, -1);
    EXPECT_EQ(TextForm(record), expected);
}

// The record keeps the variable's address, not its value, so the variable must outlive the record
// and a change shows without telling the record.
TEST(ParamTextForm, ReadsTheVariableAtEachCall) {
    int32_t value = 3;
    kivParam record("count", &value, -1);
    EXPECT_EQ(TextForm(record), "3");
    value = -9;
    EXPECT_EQ(TextForm(record), "-9");
}

TEST(ParamTextForm, StringLongerThanTheBufferIsCut) {
    // The lengths straddle the limit: 254 and 255 fit whole, while 256, 300 and 1000 are cut to
    // 255.
    for (size_t length : {254u, 255u, 256u, 300u, 1000u}) {
        std::vector<char> text(length + 1, 'a');
        text[length] = '\0';
        text[0] = 'b';  // shows the cut keeps the beginning
        kivParam record("long", text.data(), -1);
        std::string form = TextForm(record);
        // One byte of the buffer goes to the terminator, so a text of 300 keeps its first 255
        // characters and one of 254 keeps them all.
        size_t kept = length < KIV_TEXT_SIZE - 1 ? length : KIV_TEXT_SIZE - 1;
        EXPECT_EQ(form, std::string(text.data(), kept)) << "length " << length;
    }
}

// Holds what the last formatter call received. It is kept in a global because a formatter is
// handed over as a bare function address and cannot carry state of its own.
struct FormatterLog {
    int calls = 0;
    int mode = 0;
    void* data = nullptr;
};

FormatterLog formatterLog;

int LoggingFormatter(char* out, void* data, int mode) {
    ++formatterLog.calls;
    formatterLog.mode = mode;
    formatterLog.data = data;
    snprintf(out, KIV_TEXT_SIZE, "custom:%d", *(int32_t*)data);
    // Deliberately unrelated to the 9 characters of "custom:17": the expected text comes out right
    // only if the result is not taken as a length.
    return 12345;
}

// Claims more than the buffer holds; the record still ends the text.
int UnterminatedFormatter(char* out, void*, int) {
    // Fills all 256 bytes and leaves no room for a terminator.
    memset(out, 'z', KIV_TEXT_SIZE);
    return 0;
}

TEST(ParamTextForm, CustomCallsItsFormatterOnceWithModeTwo) {
    // Starts the counts from zero, so a repeated run in the same process still sees one call and
    // then two.
    formatterLog = FormatterLog();
    int32_t value = 17;
    // For PARAM_CUSTOM the extra value carries the formatter's address, which is why it is
    // pointer-sized and needs the cast.
    kivParam record("special", PARAM_CUSTOM, &value, (intptr_t)&LoggingFormatter);
    EXPECT_EQ(TextForm(record), "custom:17");
    EXPECT_EQ(formatterLog.calls, 1);
    EXPECT_EQ(formatterLog.mode, 2);
    EXPECT_EQ(formatterLog.data, &value);
    value = 18;
    EXPECT_EQ(TextForm(record), "custom:18");
    EXPECT_EQ(formatterLog.calls, 2);
}

// The record ends the text itself: the last of the 256 bytes is overwritten by the terminator and
// 255 'z' remain. Null data does no harm here because this formatter never reads it.
TEST(ParamTextForm, CustomTextIsAlwaysTerminated) {
    kivParam record("special", PARAM_CUSTOM, nullptr, (intptr_t)&UnterminatedFormatter);
    EXPECT_EQ(TextForm(record), std::string(KIV_TEXT_SIZE - 1, 'z'));
}

// A char, int32_t or float pointer selects the type code by itself, while the color passes its
// code explicitly. In all of these the record stores the address it was given, and the extra value
// is kept as passed.
TEST(ParamConstruction, OverloadChosenByPointerType) {
    char text[8] = "";
    int32_t integer = 0;
    float real = 0.0f;
    uint32_t color = 0;
    kivParam fromText("t", text, -1);
    kivParam fromInt("i", &integer, 7);
    kivParam fromFloat("f", &real, 0);
    kivParam fromCode("c", PARAM_COLOR, &color, -1);
    EXPECT_EQ(fromText.type, PARAM_STRING);
    EXPECT_EQ(fromText.data, text);
    EXPECT_EQ(fromText.extra, -1);
    EXPECT_EQ(fromInt.type, PARAM_INT);
    EXPECT_EQ(fromInt.data, &integer);
    EXPECT_EQ(fromInt.extra, 7);
    EXPECT_EQ(fromFloat.type, PARAM_FLOAT);
    EXPECT_EQ(fromFloat.data, &real);
    EXPECT_EQ(fromCode.type, PARAM_COLOR);
    EXPECT_EQ(fromCode.data, &color);
    EXPECT_STREQ(fromCode.name, "c");
}

// The name is copied into a fixed array with one byte for the terminator: 0 and 63 characters stay
// whole, 64 and 200 are cut to 63.
TEST(ParamConstruction, NameCutToSixtyThreeCharacters) {
    int32_t value = 0;
    for (size_t length : {0u, 63u, 64u, 200u}) {
        std::string name(length, 'n');
        kivParam record(name.c_str(), &value, -1);
        EXPECT_EQ(std::string(record.name), name.substr(0, KIV_NAME_SIZE - 1)) << length;
    }
}

// A refused request makes new give null instead of throwing, so code that creates records can test
// the pointer. Only the first request is refused; the second succeeds.
TEST(ParamConstruction, HeapRecordIsNullWhenTheHeapIsExhausted) {
    test::FaultPlatform platform;
    int32_t value = 0;
    platform.FailAt(test::PlatformOperation::HeapAlloc, 1);
    kivParam* refused = new kivParam("a", &value, -1);
    EXPECT_EQ(refused, nullptr);
    kivParam* granted = new kivParam("b", &value, -1);
    ASSERT_NE(granted, nullptr);
    EXPECT_STREQ(granted->name, "b");
    // Bytes outstanding show that the record came from the platform's heap, and the zero after
    // delete shows that it went back there.
    EXPECT_GT(platform.OutstandingBytes(), 0);
    delete granted;
    EXPECT_EQ(platform.OutstandingBytes(), 0);
}

}  // namespace
