// Build tool: turns one file into a C++ source that defines an embedded::Entry
// with the file's exact bytes, for the table of embedded files.
//
//   torvin_embed INPUT OUTPUT KEY SYMBOL
//
// The bytes go into one string literal: it compiles far faster than a list of
// numbers. The output is rewritten only when its text changes, so an unchanged
// file does not rebuild.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

bool ReadFile(const std::string& path, std::string& out) {
	std::ifstream in(path, std::ios::binary);
	if (!in) {
		return false;
	}
	out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	return !in.bad();
}

// Escapes a key for a string literal; keys are plain path texts.
std::string Quote(const std::string& text) {
	std::string result = "\"";
	for (const char c : text) {
		if (c == '"' || c == '\\') {
			result += '\\';
		}
		result += c;
	}
	return result + "\"";
}

std::string Literal(const std::string& bytes) {
	static const char digits[] = "01234567";
	std::string result;
	result.reserve(bytes.size() * 2 + 16);
	result += "\t\"";
	size_t line = 0;
	for (const char ch : bytes) {
		const auto c = static_cast<unsigned char>(ch);
		if (c == '\n') {
			result += "\\n";
		}
		else if (c >= 32 && c < 127 && c != '"' && c != '\\' && c != '?') {
			// '?' is escaped so no trigraph can form.
			result += static_cast<char>(c);
		}
		else {
			// Always three octal digits, so a following digit cannot join the escape.
			result += '\\';
			result += digits[(c >> 6) & 7];
			result += digits[(c >> 3) & 7];
			result += digits[c & 7];
		}
		line++;
		if (c == '\n' || line >= 100) {
			result += "\"\n\t\"";
			line = 0;
		}
	}
	result += "\"";
	return result;
}

}  // namespace

int main(int argc, char** argv) {
	if (argc != 5) {
		std::fprintf(stderr, "usage: %s INPUT OUTPUT KEY SYMBOL\n", argv[0]);
		return 2;
	}
	const std::string input = argv[1];
	const std::string output = argv[2];
	const std::string key = argv[3];
	const std::string symbol = argv[4];

	std::string bytes;
	if (!ReadFile(input, bytes)) {
		std::fprintf(stderr, "cannot read %s\n", input.c_str());
		return 1;
	}

	std::ostringstream source;
	// The bytes are named after the symbol: generated sources are compiled
	// in batches, so their file-local names must differ.
	const std::string bytes_name = symbol + "_bytes";
	source << "// Generated from the file embedded as " << key << "; do not edit.\n"
		   << "#include \"embedded/Entry.h\"\n\n"
		   << "namespace embedded::generated {\n\n"
		   << "namespace {\n"
		   << "const char " << bytes_name << "[" << bytes.size() + 1 << "] =\n"
		   << Literal(bytes) << ";\n"
		   << "}\n\n"
		   << "extern const Entry " << symbol << ";\n"
		   << "const Entry " << symbol << " = { " << Quote(key) << ", " << bytes_name << ", " << bytes.size() << " };\n\n"
		   << "}  // namespace embedded::generated\n";
	const std::string text = source.str();

	std::string previous;
	if (ReadFile(output, previous) && previous == text) {
		return 0;
	}
	std::ofstream out(output, std::ios::binary | std::ios::trunc);
	out << text;
	out.close();
	if (!out) {
		std::fprintf(stderr, "cannot write %s\n", output.c_str());
		return 1;
	}
	return 0;
}
