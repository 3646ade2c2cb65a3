#pragma once

#include <string>
#include <vector>

#include "osk/context/Context.h"

namespace osk {
namespace context {

// The scope of one script file, which also keeps the file's lines for error
// reports.
class GlobalContext : public Context {
public:
	// Reads the file (disk, then the embedded files); an empty path has no
	// lines. The file system's error passes when there is no such file.
	GlobalContext(OSK* engine, const std::string& path);
	// With the text the caller read, so the lines shown are those that ran.
	GlobalContext(OSK* engine, const std::string& path, const std::string& source);

	Context* GetParentContext() const override { return nullptr; }
	bool IsTraceable() const override { return false; }
	const std::string& GetSourceLine(size_t line) const override;
	const si_t& GetSI() const override;
	const script_info_t& GetScriptInfo() const override { return m_script_info; }

private:
	void SetPath(const std::string& path);

	script_info_t m_script_info;
	std::vector<std::string> m_source_lines;
};

}  // namespace context
}  // namespace osk
