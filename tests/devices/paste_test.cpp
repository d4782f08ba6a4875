// Pasted text: what the machine's keyboard types for it, and what it refuses.
#include "devices/paste.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Paste, TypographicCharactersBecomeTheirPlainForms) {
  struct Case {
    const char* text;
    const char* typed;
  };
  const Case cases[] = {
      {"PRINT \"HI\"", "PRINT \"HI\""},               // ASCII stays as it is
      {"\xE2\x80\x9CHI\xE2\x80\x9D", "\"HI\""},        // “HI”
      {"\xE2\x80\x98" "A\xE2\x80\x99", "'A'"},          // ‘A’
      {"\xE2\x80\x9E" "A\xE2\x80\x9F", "\"A\""},        // „A‟
      {"1\xE2\x80\x93" "2\xE2\x80\x94" "3\xE2\x88\x92" "4", "1-2-3-4"},  // en dash, em dash, minus
      {"WAIT\xE2\x80\xA6", "WAIT..."},                 // ellipsis
      {"A\xC2\xA0" "B\xE2\x80\xAF" "C", "A B C"},       // no-break spaces
      {"10 PRINT\r\n20 END\r\n", "10 PRINT\n20 END\n"},  // CR LF is one Return
      {"A\rB", "A\rB"},                                // a lone CR stays
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string typed, refused;
    EXPECT_TRUE(KeyboardTranslatePaste(c.text, typed, refused)) << c.text << ": " << refused;
    EXPECT_EQ(typed, c.typed) << c.text;
  }
}

TEST(Paste, OtherCharactersAndBrokenTextAreRefusedByName) {
  struct Case {
    const char* text;
    const char* refused;
  };
  const Case cases[] = {
      {"CAF\xC3\xA9", "'\xC3\xA9' (U+00E9)"},                // é
      {"\xE2\x82\xAC" "5", "'\xE2\x82\xAC' (U+20AC)"},        // €
      {"OK \xF0\x9F\x98\x80", "'\xF0\x9F\x98\x80' (U+1F600)"},  // an emoji: four bytes
      {"A\xFF" "B", "byte $FF (not UTF-8 text)"},
      {"A\xC3", "byte $C3 (not UTF-8 text)"},                  // cut short
      {"\xC0\xAF", "byte $C0 (not UTF-8 text)"},               // an overlong '/'
      {"\xED\xA0\x80", "byte $ED (not UTF-8 text)"},           // a surrogate
  };
  for (const Case& c : cases) {
    std::string typed, refused;
    EXPECT_FALSE(KeyboardTranslatePaste(c.text, typed, refused)) << c.text;
    EXPECT_EQ(refused, c.refused) << c.text;
  }
}

}  // namespace
