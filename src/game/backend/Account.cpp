/*
 * Keeps the local player's account in memory and mirrors it to a YAML file. Construction loads
 * that file or creates an account with a fresh tvid; afterwards setters and script assignments
 * change a member and then call Save, which rewrites the whole file. ReadAccountsFile and
 * WriteAccountsFile share one layout, a map from tvid to an account that repeats the tvid and
 * holds last_values, so they must change together. Scripts reach the three remembered values
 * through Wrap and WrapSet, but not the tvid.
 */
#include "game/backend/Account.h"

#include <algorithm>
#include <stdexcept>

#include <yaml-cpp/yaml.h>

#include "config/Config.h"
#include "engine/Engine.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Object.h"
#include "osk/value/Ptr.h"
#include "osk/value/String.h"
#include "util/FS.h"
#include "util/UUID.h"
#include "util/YAMLWriter.h"

namespace game {
namespace backend {

const std::string Account::WRAP_CLASS = "Account";

namespace {

const std::string ACCOUNTS_FILE = "accounts.yml";
const std::string TVID = "tvid";
const std::string LAST_VALUES = "last_values";
// This name and the next two are both YAML keys and script property names, so renaming one affects
// existing files and scripts alike.
const std::string PLAYER_NAME = "player_name";
const std::string GAME_NAME = "game_name";
const std::string REMOTE_ADDRESS = "remote_address";

const std::string& PrefixOfEngine() {
	// The default constructor therefore works only while an engine with a configuration exists.
	if (!g_engine || !g_engine->GetConfig()) {
		throw std::runtime_error("the local account needs the configuration's prefix directory");
	}
	return g_engine->GetConfig()->GetPrefix();
}

// A scalar's text; a null reads as "null", as the library converts it. Maps
// and lists where a text belongs make the file unusable.
std::string TextOf(const YAML::Node& node, const std::string& what) {
	if (node.IsScalar()) {
		return node.Scalar();
	}
	if (node.IsNull()) {
		return "null";
	}
	throw std::runtime_error(what + " must be a single value");
}

}  // namespace

Account::Account()
	: Account(PrefixOfEngine()) {}

// The prefix is joined as it is, so it must bring its own trailing separator: "data/" gives
// "data/accounts.yml".
Account::Account(const std::string& prefix)
	: m_path(prefix + ACCOUNTS_FILE) {
	if (util::FS::FileExists(m_path, '/')) {
		Load();
	}
	else {
		Create();
	}
}

void Account::SetPlayerName(const std::string& player_name) {
	m_player_name = player_name;
	Save();
}

void Account::SetLastGameName(const std::string& game_name) {
	m_last_game_name = game_name;
	Save();
}

void Account::SetLastRemoteAddress(const std::string& remote_address) {
	m_last_remote_address = remote_address;
	Save();
}

std::string Account::ShortTVID(const std::string& tvid) {
	// Enough to tell accounts apart in a log, far too little to take a seat.
	const size_t shown = std::min<size_t>(8, tvid.size() / 2);
	// A 36-character tvid shows 8 characters, a 6-character one only 3.
	return tvid.substr(0, shown) + "...";
}

// Returns the first usable account and looks at none after it. An empty result means that nothing
// usable was found, and Load then replaces the file; an exception instead passes out through Load
// before anything is written.
std::optional<Account::file_values_t> Account::ReadAccountsFile(const std::string& text, const std::string& path) {
	const std::string prefix = "accounts file \"" + path + "\": ";
	// The handler below catches only YAML::Exception, so the runtime_errors thrown in here, which
	// already carry the prefix, do not get it twice.
	try {
		const YAML::Node document = YAML::Load(text);
		if (document.IsSequence()) {
			throw std::runtime_error(prefix + "expected accounts keyed by their tvid, found a list");
		}
		// Empty text loads as a null document and ends here, as does a lone scalar.
		if (!document.IsMap()) {
			return std::nullopt;
		}
		for (const auto& entry : document) {
			const std::string key = TextOf(entry.first, prefix + "an account's key");
			if (key.empty()) {
				continue;
			}
			const YAML::Node& account = entry.second;
			if (account.IsScalar()) {
				throw std::runtime_error(prefix + "account \"" + ShortTVID(key) + "\" must hold values, not text");
			}
			if (!account.IsMap()) {
				continue;
			}
			// On a const node, looking up a missing key yields an undefined node and adds nothing
			// to the document.
			const YAML::Node tvid = account[TVID];
			if (!tvid.IsDefined()) {
				continue;
			}
			file_values_t values;
			values.tvid = TextOf(tvid, prefix + "\"tvid\"");
			// The tvid is stored twice, and an entry whose two copies differ is skipped.
			if (values.tvid != key) {
				continue;
			}
			const YAML::Node last_values = account[LAST_VALUES];
			if (!last_values.IsDefined()) {
				// The account is still accepted with empty values; Load then saves it, which adds
				// the missing part to the file.
				values.needs_update = true;
				return values;
			}
			if (last_values.IsScalar()) {
				throw std::runtime_error(prefix + "\"last_values\" must hold values, not text");
			}
			const auto read = [&](const std::string& name, std::string& target) {
				// A null or a list under last_values counts as having no entries, so all three
				// targets stay empty. If only game_name is missing, the other two are still read,
				// and needs_update is set either way.
				const YAML::Node node = last_values.IsMap() ? last_values[name] : YAML::Node(YAML::NodeType::Undefined);
				if (node.IsDefined()) {
					target = TextOf(node, prefix + "\"" + name + "\"");
				}
				else {
					values.needs_update = true;
				}
			};
			read(PLAYER_NAME, values.player_name);
			read(GAME_NAME, values.game_name);
			read(REMOTE_ADDRESS, values.remote_address);
			return values;
		}
		return std::nullopt;
	} catch (const YAML::Exception& e) {
		// The library's text alone does not say which file is broken.
		throw std::runtime_error(prefix + e.what());
	}
}

std::string Account::WriteAccountsFile(const file_values_t& values) {
	YAML::Node last_values(YAML::NodeType::Map);
	last_values[PLAYER_NAME] = values.player_name;
	last_values[GAME_NAME] = values.game_name;
	last_values[REMOTE_ADDRESS] = values.remote_address;
	YAML::Node account(YAML::NodeType::Map);
	account[TVID] = values.tvid;
	account[LAST_VALUES] = last_values;
	YAML::Node root(YAML::NodeType::Map);
	root[values.tvid] = account;
	// A value must come back as it was: a tvid read back otherwise is a new
	// account at the next start.
	return util::YAMLWriter::Dump(root);
}

void Account::Load() {
	const auto values = ReadAccountsFile(util::FS::ReadTextFile(m_path, '/'), m_path);
	if (!values) {
		Log("Accounts file corrupted or invalid");
		Create();
		return;
	}
	m_tvid = values->tvid;
	m_player_name = values->player_name;
	m_last_game_name = values->game_name;
	m_last_remote_address = values->remote_address;
	Log("Loaded local account " + ShortTVID(m_tvid));
	if (values->needs_update) {
		Log("Updating accounts file");
		Save();
	}
}

void Account::Create() {
	// Must precede Save, which uses the tvid as the account's key in the file.
	m_tvid = util::UUID::Generate();
	Log("Creating local account " + ShortTVID(m_tvid));
	Save();
}

void Account::Save() {
	// The closing false fills needs_update, which WriteAccountsFile does not read.
	util::FS::WriteTextFile(
		m_path, WriteAccountsFile({ m_tvid, m_player_name, m_last_game_name, m_last_remote_address, false }), '/');
}

osk::Value* Account::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	return new osk::value::Object(
		space, ctx, si, ep,
		{
			{ PLAYER_NAME, new osk::value::Ptr<std::string>(space, &m_player_name) },
			{ GAME_NAME, new osk::value::Ptr<std::string>(space, &m_last_game_name) },
			{ REMOTE_ADDRESS, new osk::value::Ptr<std::string>(space, &m_last_remote_address) },
		},
		WRAP_CLASS, this, &Account::WrapSet);
}

void Account::WrapSet(
	osk::Wrappable* wrapobj, const std::string& key, osk::Value* value, gc::Space*, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (!wrapobj) {
		return;
	}
	auto* account = static_cast<Account*>(wrapobj);
	std::string* target = nullptr;
	if (key == PLAYER_NAME) {
		target = &account->m_player_name;
	}
	else if (key == GAME_NAME) {
		target = &account->m_last_game_name;
	}
	else if (key == REMOTE_ADDRESS) {
		target = &account->m_last_remote_address;
	}
	else {
		throw osk::Exception(osk::EC_INVALID_ASSIGNMENT, "Property does not exist", ctx, si, ep);
	}
	// A removal may come without a value.
	const osk::Value::type_t type = value ? value->type : osk::Value::T_UNDEFINED;
	// Must come before the cast to String below, which checks nothing itself.
	if (type != osk::Value::T_STRING) {
		throw osk::Exception(
			osk::EC_INVALID_ASSIGNMENT,
			"Invalid assignment value type, expected: " + osk::Value::GetTypeStringStatic(osk::Value::T_STRING) +
				", got: " + osk::Value::GetTypeStringStatic(type),
			ctx, si, ep);
	}
	*target = static_cast<const osk::value::String*>(value)->Text();
	try {
		account->Save();
	} catch (const std::runtime_error& e) {
		// The value stays for this run; the script learns that it was not kept.
		throw osk::Exception(osk::EC_OPERATION_FAILED, e.what(), ctx, si, ep);
	}
}

}  // namespace backend
}  // namespace game
