/*
 * Checks the string handles and the conversions between UTF-8 and UTF-16. The handle tests follow
 * the platform's convention that a null handle is the empty string, and count live strings to show
 * when text is really allocated and released. The conversion tests compare exact results for valid
 * text and for broken sequences, which must turn into U+FFFD instead of failing. The fixture
 * resets the runtime around each test, so the counts and the call log start afresh.
 */
#include <gtest/gtest.h>

#include <platform_sdk.h>

#include "runtime/runtime.h"
#include "runtime/trace.h"
#include "standin/control.h"

namespace {

namespace control = standin::control;

class RuntimeStrings : public ::testing::Test {
protected:
    void SetUp() override { standin::runtime::Reset(); }
    void TearDown() override { standin::runtime::Reset(); }
};

// With withOut false the call gets a null out pointer, and the string is then not checked, since
// nothing could have written to it.
struct CreateCase {
    const char* name;
    const char16_t* source;
    UINT32 length;
    bool withOut;
    HRESULT expected;
};

TEST_F(RuntimeStrings, CreationAnswersAsThePlatform) {
    // The last source holds one character and a terminator, so its huge length has to be refused
    // before anything is copied.
    const CreateCase cases[] = {
        {"empty text is the null string", u"", 0, true, S_OK},
        {"null source of length 0 is the null string", nullptr, 0, true, S_OK},
        {"null source with a length", nullptr, 3, true, E_POINTER},
        {"no out pointer", u"abc", 3, false, E_INVALIDARG},
        {"length beyond any allocation", u"x", 0xFFFFFFFFu, true,
         static_cast<HRESULT>(0x80080011u)},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle's own address serves as a value that is surely not null, so finding null
        // afterwards proves that the call wrote it, in the failing cases too.
        HSTRING string = reinterpret_cast<HSTRING>(&string);  // must be overwritten
        EXPECT_EQ(WindowsCreateString(c.source, c.length, c.withOut ? &string : nullptr),
                  c.expected);
        if (c.withOut) {
            EXPECT_EQ(string, nullptr);
        }
    }
    // The cases that succeed give the null string, so none of them may leave an allocation to
    // delete.
    EXPECT_EQ(control::LiveStrings(), 0);
}

TEST_F(RuntimeStrings, NullStringReadsAsEmptyText) {
    // Any value but 0 would do: it shows that the length is written for a null string and not left
    // alone.
    UINT32 length = 99;
    const PCWSTR buffer = WindowsGetStringRawBuffer(nullptr, &length);
    // The buffer is never null, so callers can read the terminator without checking the handle
    // first.
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(WindowsGetStringLen(nullptr), 0u);
    EXPECT_EQ(WindowsDeleteString(nullptr), S_OK);
    HSTRING duplicate = reinterpret_cast<HSTRING>(&length);
    EXPECT_EQ(WindowsDuplicateString(nullptr, &duplicate), S_OK);
    EXPECT_EQ(duplicate, nullptr);
    EXPECT_EQ(WindowsDuplicateString(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(RuntimeStrings, CopyKeepsEmbeddedNulsAndGetsATerminator) {
    // A copy that stopped at the first NUL would have length 1, and one that trusted the source
    // for its end would carry the X. The right one holds four units and then its own terminator at
    // index 4.
    const char16_t source[] = {u'a', u'\0', u'b', u'c', u'X'};  // no terminator within 4
    HSTRING string = nullptr;
    ASSERT_EQ(WindowsCreateString(source, 4, &string), S_OK);
    UINT32 length = 0;
    const PCWSTR buffer = WindowsGetStringRawBuffer(string, &length);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(WindowsGetStringLen(string), 4u);
    EXPECT_EQ(std::u16string(buffer, 4), std::u16string(source, 4));
    EXPECT_EQ(buffer[4], u'\0');
    EXPECT_NE(buffer, source);
    EXPECT_EQ(WindowsDeleteString(string), S_OK);
}

TEST_F(RuntimeStrings, DuplicateSharesTheStringUntilTheLastDelete) {
    const long before = control::LiveStrings();
    HSTRING string = nullptr;
    ASSERT_EQ(standin::MakeString(u"shared", &string), S_OK);
    EXPECT_EQ(control::LiveStrings(), before + 1);
    HSTRING duplicate = nullptr;
    ASSERT_EQ(WindowsDuplicateString(string, &duplicate), S_OK);
    // Duplicating adds a reference and returns the same handle, so the number of live strings
    // stays at before + 1.
    EXPECT_EQ(duplicate, string);
    EXPECT_EQ(control::LiveStrings(), before + 1);
    // Gives up one of two references. The text must still be readable through duplicate, and only
    // the second delete brings the count down.
    WindowsDeleteString(string);
    EXPECT_EQ(control::LiveStrings(), before + 1);
    EXPECT_EQ(standin::Text(duplicate), u"shared");
    WindowsDeleteString(duplicate);
    EXPECT_EQ(control::LiveStrings(), before);
}

TEST_F(RuntimeStrings, TextConversionsRoundTripOutsideTheBasicPlane) {
    // U+1F600 lies beyond 16 bits: two UTF-16 units, a surrogate pair, and four bytes in UTF-8.
    const std::u16string text = u"K\u00e9lvo \u20ac \U0001F600";
    EXPECT_EQ(standin::Utf8(text), "K\xC3\xA9lvo \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(standin::Utf16(standin::Utf8(text)), text);
    // Broken input becomes replacement characters instead of failing.
    EXPECT_EQ(standin::Utf16("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(standin::Utf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

// The conversions write into buffers sized in advance: texts at the bounds of those sizes, and
// broken sequences, each read as the platform reads them.
TEST_F(RuntimeStrings, TextConversionsOfBrokenAndWideTexts) {
    // A broken sequence does not always give one replacement for each byte: the cut-off E2 82 and
    // the overlong C0 80 become one U+FFFD each, while FF FE becomes two. Text after the break is
    // kept, as the x shows.
    const struct {
        std::string utf8;
        std::u16string utf16;
    } toUtf16[] = {
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", u"\U0001F600\U0001F600"},
        {"\xE2\x82\xAC\xE2\x82", u"\u20AC\uFFFD"},
        {"\xC0\x80x", u"\uFFFDx"},    // an overlong NUL
        {"\xED\xA0\x80", u"\uFFFD"},  // an encoded surrogate
        {"\xFF\xFE", u"\uFFFD\uFFFD"},
        {"\xC3x", u"\uFFFDx"},  // a lead without its continuation
        {std::string(1000, 'a'), std::u16string(1000, u'a')},
    };
    for (const auto& c : toUtf16) EXPECT_EQ(standin::Utf16(c.utf8), c.utf16) << c.utf8;

    // One UTF-16 unit can need three bytes, so two euro signs fill six; a pair needs four. In D83D
    // D83D DE00 the first unit has no partner and becomes EF BF BD, while the other two form
    // U+1F600. The literal before "a" is split because a is a hexadecimal digit and would be read
    // into the escape.
    const struct {
        std::u16string utf16;
        std::string utf8;
    } toUtf8[] = {
        {u"\u20AC\u20AC", "\xE2\x82\xAC\xE2\x82\xAC"},
        {std::u16string{u'\xDC00', u'a'},
         "\xEF\xBF\xBD"
         "a"},
        {std::u16string{u'a', u'\xD83D'}, "a\xEF\xBF\xBD"},
        {std::u16string{u'\xD83D', u'\xD83D', u'\xDE00'}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {std::u16string(1, u'\0'), std::string(1, '\0')},
    };
    for (const auto& c : toUtf8) EXPECT_EQ(standin::Utf8(c.utf16), c.utf8);
}

TEST_F(RuntimeStrings, PlannedFaultFailsCreationAndIsLogged) {
    // MakeString creates its strings through WindowsCreateString, so a plan under that name
    // reaches it.
    control::FailCall("WindowsCreateString", 1, E_OUTOFMEMORY, u"no room");
    HSTRING string = nullptr;
    EXPECT_EQ(standin::MakeString(u"first", &string), E_OUTOFMEMORY);
    // A failed creation leaves the handle null, so the variable can be used again without a
    // delete.
    EXPECT_EQ(string, nullptr);
    ASSERT_EQ(standin::MakeString(u"second", &string), S_OK);
    WindowsDeleteString(string);

    const std::vector<control::CallRecord> calls = control::CallsOf("WindowsCreateString");
    // The failed attempt is logged with its argument like the successful one, in the order of the
    // calls.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{"first"});
    EXPECT_EQ(calls[1].arguments, std::vector<std::string>{"second"});
}

}  // namespace
