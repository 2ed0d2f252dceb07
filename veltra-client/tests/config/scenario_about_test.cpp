/*
 * ParseAbout turns the YAML text of a scenario's About file into a ScenarioInfo or an error, and
 * two tables pin down which texts fall on which side. Accepted texts are compared field by field,
 * refused ones by a part of the error message. The parser is strict about the keys it knows and
 * about repeated top-level keys, but ignores the values of other keys.
 */
#include "internal/config/scenario_about.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace veltra::config {
namespace {

using testing::HasSubstr;

struct Accepted {
  const char* name;
  const char* yaml;
  ScenarioInfo want;
};

TEST(ParseAboutTest, AcceptedDocuments) {
  // The expected records are filled by position: id, name, description, author, version, required.
  // Text fields keep their spelling, so 007 does not become 7 and 1.0 does not become 1.
  const Accepted cases[] = {
      {"all keys",
       "id: moon\nname: Moon Base\ndescription: Low gravity\nauthor: Ann\nversion: 2.0.1\n"
       "required: true\n",
       {"moon", "Moon Base", "Low gravity", "Ann", "2.0.1", true}},
      {"empty document", "", {}},
      {"comment only", "# nothing yet\n", {}},
      {"null values keep the fields empty", "id: ~\nname:\nrequired: null\n", {}},
      {"other keys ignored, even repeated values inside them",
       "id: x\nextra:\n  deep: [1, 2]\nlist: [a, b]\n",
       {"x"}},
      {"scalars are kept as written", "id: 007\nversion: 1.0\nname: 'true'\n",
       {"007", "true", "", "", "1.0"}},
      {"flag spellings", "required: False\n", {}},
      {"capital flag", "required: TRUE\n", {.Required = true}},
      {"only the first document counts", "id: one\n---\nid: two\n", {"one"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = ParseAbout(c.yaml);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(got->ID, c.want.ID);
    EXPECT_EQ(got->Name, c.want.Name);
    EXPECT_EQ(got->Description, c.want.Description);
    EXPECT_EQ(got->Author, c.want.Author);
    EXPECT_EQ(got->Version, c.want.Version);
    EXPECT_EQ(got->Required, c.want.Required);
    // The YAML text can't tell where the scenario was found, so the source and folder stay empty
    // here.
    EXPECT_EQ(got->Source, "");
    EXPECT_EQ(got->DirPath, "");
  }
}

TEST(ParseAboutTest, RefusedDocuments) {
  const struct {
    const char* yaml;
    const char* error;
  } cases[] = {
      {"id: [unclosed\n", "yaml-cpp: error at line "},
      {"- id: a\n", "top level: expected a mapping, got a list"},
      {"just text\n", "top level: expected a mapping"},
      {"id: [a, b]\n", "id: expected a text, got a list (line 1)"},
      {"name:\n  first: x\n", "name: expected a text, got a mapping (line 2)"},
      {"required: \"true\"\n", "required: expected true or false, got text \"true\" (line 1)"},
      {"required: yes\n", "required: expected true or false"},
      {"required: 1\n", "required: expected true or false"},
      {"id: a\nname: b\nid: c\n", "id: key repeated (line 3)"},
      {"other: 1\nother: 2\n", "other: key repeated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    const auto got = ParseAbout(c.yaml);
    ASSERT_FALSE(got);
    EXPECT_THAT(got.error().text, HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace veltra::config
