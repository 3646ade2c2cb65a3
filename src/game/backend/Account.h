#pragma once

#include <optional>
#include <string>

#include "common/Class.h"
#include "osk/Wrappable.h"

namespace game {
namespace backend {

// The player of this installation across runs: the account id (tvid) and the
// last values typed into the multiplayer dialogs, kept in "accounts.yml" in
// the prefix directory. The file is read once, when the account is built,
// and rewritten whole whenever a value changes.
//
// The tvid is a seat credential: it is logged only shortened and never shown
// to scripts.
class Account : public common::Class, public osk::Wrappable {
	TORVIN_CLASS(common::Class, "Account")

public:
	static const std::string WRAP_CLASS;

	// The account of the engine's configured prefix directory. Throws
	// std::runtime_error when there is no configuration.
	Account();
	// The account of the given prefix directory, which ends with a separator.
	// Loads the file or creates a new account; a file that cannot be read or
	// holds values of the wrong shape is a std::runtime_error naming it, and
	// the file is left as it is. Writing the new file can fail the same way.
	explicit Account(const std::string& prefix);

	const std::string& GetTVID() const { return m_tvid; }
	const std::string& GetPlayerName() const { return m_player_name; }
	const std::string& GetLastGameName() const { return m_last_game_name; }
	const std::string& GetLastRemoteAddress() const { return m_last_remote_address; }

	// Each assigns, then saves; a failed save throws std::runtime_error and
	// the value stays assigned in memory.
	void SetPlayerName(const std::string& player_name);
	void SetLastGameName(const std::string& game_name);
	void SetLastRemoteAddress(const std::string& remote_address);

	// Replaces the file with this one account (atomically: a failed write
	// leaves the old file). Throws std::runtime_error on failure.
	void Save();

	// An object of class "Account" whose three values are bound to the
	// account; a script's assignment saves the file.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	// What accounts.yml holds for the account.
	struct file_values_t {
		std::string tvid;
		std::string player_name;
		std::string game_name;
		std::string remote_address;
		// Set when a value was missing, so the file should be written whole.
		bool needs_update = false;
	};
	// The account of the file's text: the first entry keyed by its own
	// "tvid", or nothing when no entry is. Text that is no YAML, a list at the
	// top, or an entry, "last_values" or value of the wrong shape is a
	// std::runtime_error naming the path.
	static std::optional<file_values_t> ReadAccountsFile(const std::string& text, const std::string& path);
	// The file's text for one account.
	static std::string WriteAccountsFile(const file_values_t& values);

	// The first characters of a tvid, enough to tell accounts apart in a log.
	static std::string ShortTVID(const std::string& tvid);

private:
	const std::string& GetPath() const { return m_path; }
	void Load();
	void Create();
	static void WrapSet(
		osk::Wrappable* wrapobj, const std::string& key, osk::Value* value, gc::Space* space,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	const std::string m_path;
	std::string m_tvid;
	std::string m_player_name;
	std::string m_last_game_name;
	std::string m_last_remote_address;
};

}  // namespace backend
}  // namespace game
