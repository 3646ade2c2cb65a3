#include "util/YAMLWriter.h"

#include <yaml-cpp/yaml.h>

namespace util {

namespace {

// Whether the library's choice of style for the text reads back as the same
// bytes, tried where a plain text is hardest to read: as the first key of a
// document, as a value and as a list item, each followed by a line break.
bool ReadsBackAsWritten(const std::string& text) {
	const std::string other_key = text == "a" ? "b" : "a";
	YAML::Emitter out;
	out << YAML::BeginMap << YAML::Key << text << YAML::Value << text;
	out << YAML::Key << other_key << YAML::Value << YAML::BeginSeq << text << YAML::EndSeq << YAML::EndMap;
	if (!out.good()) {
		return false;
	}
	try {
		const YAML::Node document = YAML::Load(std::string(out.c_str()) + "\n");
		if (!document.IsMap() || document.size() != 2) {
			return false;
		}
		const auto entry = document.begin();
		const YAML::Node list = document[other_key];
		return entry->first.IsScalar() && entry->first.Scalar() == text && entry->second.IsScalar() &&
			   entry->second.Scalar() == text && list.IsSequence() && list.size() == 1 && list[0].IsScalar() &&
			   list[0].Scalar() == text;
	} catch (const YAML::Exception&) {
		return false;
	}
}

void Emit(YAML::Emitter& out, const YAML::Node& node) {
	switch (node.Type()) {
		case YAML::NodeType::Map:
			out << YAML::BeginMap;
			for (const auto& entry : node) {
				out << YAML::Key;
				Emit(out, entry.first);
				out << YAML::Value;
				Emit(out, entry.second);
			}
			out << YAML::EndMap;
			break;
		case YAML::NodeType::Sequence:
			out << YAML::BeginSeq;
			for (const auto& item : node) {
				Emit(out, item);
			}
			out << YAML::EndSeq;
			break;
		case YAML::NodeType::Scalar:
			if (!ReadsBackAsWritten(node.Scalar())) {
				out << YAML::DoubleQuoted;
			}
			out << node.Scalar();
			break;
		case YAML::NodeType::Null:
		case YAML::NodeType::Undefined:
			out << YAML::Null;
			break;
	}
}

}  // namespace

std::string YAMLWriter::Dump(const YAML::Node& node) {
	YAML::Emitter out;
	Emit(out, node);
	return out.c_str();
}

}  // namespace util
