/*
 * Splits a script's text into lines once, at construction, so that a line can later be fetched by
 * its number.
 */
#include "osk/context/GlobalContext.h"

#include "osk/Types.h"
#include "util/FS.h"
#include "util/String.h"

namespace osk {
namespace context {

GlobalContext::GlobalContext(OSK* engine, const std::string& path)
	: Context(engine) {
	SetPath(path);
	if (!path.empty()) {
		m_source_lines = util::String::Split(util::FS::ReadTextFile(path, '/'), '\n');
	}
}

GlobalContext::GlobalContext(OSK* engine, const std::string& path, const std::string& source)
	: Context(engine) {
	SetPath(path);
	m_source_lines = util::String::Split(source, '\n');
}

void GlobalContext::SetPath(const std::string& path) {
	m_script_info.path = path;
	m_script_info.file = util::FS::GetBaseName(path, '/');
	m_script_info.directory = util::FS::GetDirName(path, '/');
}

const std::string& GlobalContext::GetSourceLine(size_t line) const {
	// Line numbers count from 1: with three lines, 3 reads index 2, while 0 and 4 are out of
	// range.
	if (line == 0 || line > m_source_lines.size()) {
		return EmptyLine();
	}
	return m_source_lines[line - 1];
}

const si_t& GlobalContext::GetSI() const {
	// Returned by reference, so it has to outlive the call.
	static const si_t empty;
	return empty;
}

}  // namespace context
}  // namespace osk
