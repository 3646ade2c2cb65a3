#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "util/YAMLWriter.h"

namespace {

using util::YAMLWriter;

// Texts the library's own dump writes plain and reads back as something else,
// and texts it quotes or escapes already, which must stay as they are.
const std::vector<std::string> s_texts = {
	"\r",
	"a\r",
	"\r\n",
	"a\r\n",
	"\ra",
	"a\rb",
	"\n",
	"a\nb\n",
	" lead",
	"trail ",
	" ",
	"",
	"null",
	"~",
	"Null",
	"true",
	"no",
	"123",
	"-1.5e3",
	"0x1F",
	":",
	"a: b",
	"a:",
	"#",
	"a #b",
	"\t",
	"a\t",
	"\tb",
	"h\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
	"\xc2\x85",
	"a\xe2\x80\xa8",
	"\xef\xbb\xbf" "a",
	std::string("a\0b", 3),
	"\x01\x1f",
	"\x7f",
	"\x1b[1m",
	"--- a",
	"...",
	"- a",
	"? a",
	"'a",
	"\"a",
	"&a",
	"*a",
	"!a",
	"%a",
	"@a",
	"[a",
	"{a}",
	"a, b",
	"\\",
	"C:\\p\\",
};

// Every text as a key at the top, as a key and a value further in, and as a
// list item.
TEST(YAMLWriterTest, TextsReadBackAsTheSameBytes) {
	for (const auto& text : s_texts) {
		SCOPED_TRACE(::testing::PrintToString(text));
		YAML::Node inner(YAML::NodeType::Map);
		inner[text] = text;
		inner["list"].push_back(text);
		YAML::Node root(YAML::NodeType::Map);
		root[text] = inner;
		const std::string dumped = YAMLWriter::Dump(root);
		YAML::Node read;
		ASSERT_NO_THROW(read = YAML::Load(dumped)) << dumped;
		ASSERT_TRUE(read.IsMap()) << dumped;
		ASSERT_EQ(read.size(), 1u) << dumped;
		const auto entry = read.begin();
		ASSERT_TRUE(entry->first.IsScalar()) << dumped;
		EXPECT_EQ(entry->first.Scalar(), text) << dumped;
		const YAML::Node back = entry->second;
		ASSERT_TRUE(back.IsMap()) << dumped;
		ASSERT_EQ(back.size(), 2u) << dumped;
		const auto inner_entry = back.begin();
		ASSERT_TRUE(inner_entry->first.IsScalar() && inner_entry->second.IsScalar()) << dumped;
		EXPECT_EQ(inner_entry->first.Scalar(), text) << dumped;
		EXPECT_EQ(inner_entry->second.Scalar(), text) << dumped;
		ASSERT_TRUE(back["list"].IsSequence() && back["list"].size() == 1 && back["list"][0].IsScalar()) << dumped;
		EXPECT_EQ(back["list"][0].Scalar(), text) << dumped;
	}
}

// Texts the library writes faithfully come out as its own dump has them, and
// a carriage return is escaped rather than written raw.
TEST(YAMLWriterTest, LaidOutAsTheLibraryDumps) {
	YAML::Node inner(YAML::NodeType::Map);
	inner["name"] = "Player One";
	inner["empty"] = "";
	inner["null"] = YAML::Node(YAML::NodeType::Null);
	inner["list"].push_back("x");
	inner["list"].push_back("y z");
	YAML::Node root(YAML::NodeType::Map);
	root["0b7e2c1a-6f3d-4c59-9a2e-55d1c0ffee42"] = inner;
	root["b"] = "1";
	root["\xc3\xa9t\xc3\xa9"] = "h\xc3\xa9";
	EXPECT_EQ(YAMLWriter::Dump(root), YAML::Dump(root));

	YAML::Node carriage(YAML::NodeType::Map);
	carriage["name"] = "a\r";
	EXPECT_EQ(YAMLWriter::Dump(carriage), "name: \"a\\r\"");
}

}  // namespace
