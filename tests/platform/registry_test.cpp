/*
 * Each case installs registry text through the TempRegistry member and then questions keyExists,
 * valueExists and readString about it. Lookups ignore letter case and outer backslashes, and a
 * missing key is kept apart from a key that lacks the asked value. The later cases put a folder in
 * place of the file, replace the file between calls and check which path filePath picks from the
 * QUORVANE_REGISTRY variable.
 */
#include "platform/registry.h"

#include "support/tempregistry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace platform::registry;
using testsupport::ScopedEnv;

class Registry : public testing::Test {
 protected:
  void install(const std::string& text) { registry_.install(text); }
  testsupport::TempRegistry registry_;
};

TEST_F(Registry, TellsAMissingKeyFromAMissingValue) {
  // The text mixes CRLF and LF line ends, pads one value with blanks and puts bytes above 0x7F in
  // another. Blanks around a plain value are dropped, so Dir reads as "/opt/quorvane", while the
  // quotes around Kind keep its two blanks on either side.
  install(
      "; installation values\r\n"
      "[SOFTWARE\\Quorvane]\r\n"
      "  Dir = /opt/quorvane \r\n"
      "PackVer=\r\n"
      "Kind=\"  Pro  \"\r\n"
      "TPQVer=2013\xA7\xE9\r\n"
      "[SOFTWARE\\Quorvane\\client]\r\n"
      "[SOFTWARE\\Other]\r\n"
      "AutoGet=http://elsewhere/\r\n"
      "[software\\quorvane]\r\n"
      "Dir=/second/occurrence\r\n"
      "AutoGet=http://updates/autoget\r\n"
      "[SOFTWARE\\Vendor\\Deep\\Key]\n"
      "Depth=3\n");

  struct Case {
    const char* key;
    const char* value;
    bool keyExists;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"SOFTWARE\\Quorvane", "Dir", true, "/opt/quorvane"},
      {"software\\QUORVANE", "dIR", true, "/opt/quorvane"},
      {"\\SOFTWARE\\Quorvane\\", "Dir", true, "/opt/quorvane"},
      {"SOFTWARE\\Quorvane", "PackVer", true, ""},
      {"SOFTWARE\\Quorvane", "Kind", true, "  Pro  "},
      {"SOFTWARE\\Quorvane", "TPQVer", true, "2013\xA7\xE9"},
      // A repeated section adds its values; the first occurrence of one wins.
      {"SOFTWARE\\Quorvane", "AutoGet", true, "http://updates/autoget"},
      {"SOFTWARE\\Quorvane", "GuiBP", true, std::nullopt},
      // An empty section is a key without values; values stay in their own key.
      {"SOFTWARE\\Quorvane\\client", "GuiBP", true, std::nullopt},
      {"SOFTWARE\\Quorvane\\client", "Dir", true, std::nullopt},
      {"SOFTWARE\\Quorvan", "Dir", false, std::nullopt},
      {"SOFTWARE\\Quorvane\\clientx", "GuiBP", false, std::nullopt},
      // A parent of a key exists without a section of its own.
      {"SOFTWARE\\Vendor", "Depth", true, std::nullopt},
      {"SOFTWARE\\Vendor\\Deep\\Key", "Depth", true, "3"},
      {"SOFTWARE\\Vend", "Depth", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    EXPECT_EQ(keyExists(c.key), c.keyExists);
    // PackVer is why presence is tested with has_value and not by the text: it exists with an
    // empty text, while GuiBP in the same key yields nullopt.
    EXPECT_EQ(valueExists(c.key, c.value), c.text.has_value());
    EXPECT_EQ(readString(c.key, c.value), c.text);
  }
}

TEST_F(Registry, AnEmptyKeyPathExistsNowhere) {
  // Both headers come down to an empty path once outer backslashes are ignored. The values below
  // them must stay out of reach, so neither "" nor "\" may find Dir.
  install("[]\nDir=/opt/x\n[\\]\nDir=/opt/y\n");
  for (const char* key : {"", "\\"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(keyExists(key));
    EXPECT_EQ(readString(key, "Dir"), std::nullopt);
  }
}

TEST_F(Registry, MissingOrUnreadableFileHoldsNoKeys) {
  EXPECT_FALSE(keyExists(kQuorvaneKey));
  EXPECT_FALSE(readString(kQuorvaneKey, "Dir"));

  testsupport::TempFolder folder;
  ScopedEnv folderAsFile("QUORVANE_REGISTRY", folder.path());
  EXPECT_FALSE(keyExists(kQuorvaneKey));
  EXPECT_FALSE(valueExists(kQuorvaneKey, "Dir"));
}

TEST_F(Registry, ReadsTheFileAnewOnEveryCall) {
  install("[SOFTWARE\\Quorvane]\nDir=/opt/one\n");
  EXPECT_EQ(readString(kQuorvaneKey, "Dir"), "/opt/one");
  // The new text replaces the old one, so a copy kept from the first read would show up here as a
  // Dir that still exists.
  install("[SOFTWARE\\Quorvane\\client]\nGuiBP=1\n");
  EXPECT_FALSE(valueExists(kQuorvaneKey, "Dir"));
  EXPECT_EQ(readString(kQuorvaneClientKey, "GuiBP"), "1");
}

TEST(RegistryPath, VariableNamesTheFileElseTheSystemOne) {
  {
    ScopedEnv set("QUORVANE_REGISTRY", "/tmp/elsewhere.ini");
    EXPECT_EQ(filePath(), "/tmp/elsewhere.ini");
  }
  // An empty variable counts as unset and gives the system path, not an empty file name.
  ScopedEnv empty("QUORVANE_REGISTRY", "");
  EXPECT_EQ(filePath(), "/etc/quorvane/registry.ini");
}

}  // namespace
