/*
 * Checks how an account is kept in accounts.yml under a prefix directory: created on a first
 * start, found again later, completed when values are missing, refused when the file has the wrong
 * shape, and rewritten whenever a value is set. The fixture supplies an empty directory and a
 * script world whose log the tests search. A typical test writes a file, constructs an Account on
 * it, then compares the getters and the file's new text. The last tests need no fixture: one
 * passes awkward texts through the static writer and reader without touching the disk, the other
 * takes the prefix from the configuration.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/Config.h"
#include "game/backend/Account.h"
#include "game/backend/settings/Settings.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "support/LogCapture.h"
#include "support/ScriptText.h"
#include "support/ScriptWorld.h"
#include "support/TempDir.h"

namespace {

using game::backend::Account;
using test::ObjectText;
using test::ScriptText;

const std::string TVID = "0b7e2c1a-6f3d-4c59-9a2e-55d1c0ffee42";

bool IsUUID(const std::string& text) {
	// The length is tested first so that indexes 14 and 19 exist when they are read. Those two
	// positions hold the version, 4, and the variant, one of 8, 9, a or b, of a random UUID.
	if (text.size() != 36 || text[14] != '4' || std::string("89ab").find(text[19]) == std::string::npos) {
		return false;
	}
	for (size_t i = 0; i < text.size(); i++) {
		const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
		// Indexes 8, 13, 18 and 23 must hold a dash and the others a lower case hex digit, so
		// upper case digits are refused.
		if (dash ? text[i] != '-' : std::string("0123456789abcdef").find(text[i]) == std::string::npos) {
			return false;
		}
	}
	return true;
}

// Builds the expected text with the class's own writer, so comparisons against it check which
// values were stored and not the layout; FirstStartCreatesTheFile spells the layout out. The
// values go in the order tvid, player name, game name, remote address.
std::string FileOf(const Account::file_values_t& values) {
	return Account::WriteAccountsFile(values);
}

// A prefix directory in a fresh temporary directory, and the log of an engine
// (the script world's), where the account writes.
class AccountTest : public ::testing::Test {
protected:
	// Ends in a slash because the file name follows the prefix directly, as the path in the
	// expected error messages shows.
	std::string Prefix() const { return m_dir.Path() + "/"; }
	std::string File() const { return m_dir.ReadFile("accounts.yml"); }
	void Write(const std::string& text) const { m_dir.WriteFile("accounts.yml", text); }
	// Searches every line the world returns, and no test clears the log between cases. A positive
	// check after a loop therefore holds if one case logged the text, while a negative one covers
	// the whole test so far.
	bool Logged(const std::string& text) {
		for (const auto& line : m_world.LogLines()) {
			if (line.find(text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}

	test::ScriptWorld m_world;
	test::TempDir m_dir;
};

TEST_F(AccountTest, FirstStartCreatesTheFile) {
	Account account(Prefix());
	EXPECT_TRUE(IsUUID(account.GetTVID())) << account.GetTVID();
	EXPECT_EQ(account.GetPlayerName(), "");
	EXPECT_EQ(File(),
		account.GetTVID() + ":\n  tvid: " + account.GetTVID() +
			"\n  last_values:\n    player_name: \"\"\n    game_name: \"\"\n    remote_address: \"\"");
	EXPECT_TRUE(Logged("<Account::#"));
	EXPECT_TRUE(Logged("> Creating local account " + account.GetTVID().substr(0, 8) + "..."));
	// The credential never reaches the log whole.
	EXPECT_FALSE(Logged(account.GetTVID()));

	// The next start finds it and leaves the file alone.
	Write("# kept\n" + File());
	// A rewrite would drop the YAML comment, because the writer puts out values only. Finding its
	// seven characters still at the front proves that loading a complete file writes nothing.
	Account again(Prefix());
	EXPECT_EQ(again.GetTVID(), account.GetTVID());
	EXPECT_EQ(File().substr(0, 7), "# kept\n");
	EXPECT_TRUE(Logged("Loaded local account " + account.GetTVID().substr(0, 8) + "..."));
}

TEST_F(AccountTest, ReadsTheFirstEntryKeyedByItsOwnTVID) {
	// The entry "other" is passed over because its key differs from its tvid. Both later entries
	// match their keys, and the first of them wins.
	Write("other:\n  tvid: someone-else\n" + TVID + ":\n  tvid: " + TVID +
		  "\n  last_values:\n    player_name: Ada\n    game_name: g\n    remote_address: 10.0.0.2\n"
		  "second:\n  tvid: second\n  last_values: {}\n");
	Account account(Prefix());
	EXPECT_EQ(account.GetTVID(), TVID);
	EXPECT_EQ(account.GetPlayerName(), "Ada");
	EXPECT_EQ(account.GetLastGameName(), "g");
	EXPECT_EQ(account.GetLastRemoteAddress(), "10.0.0.2");
	// All three last values are present, so loading has no reason to write the file.
	EXPECT_FALSE(Logged("Updating accounts file"));

	// Every write holds this one account only.
	account.SetLastGameName("h");
	EXPECT_EQ(File(), FileOf({ TVID, "Ada", "h", "10.0.0.2" }));
}

TEST_F(AccountTest, MissingValuesAreWrittenBack) {
	struct Case {
		const char* name;
		std::string text;
		std::string player_name;
	};
	// In the last case the YAML null becomes the four letters "null" and is written back as that
	// text, so it is not treated as a missing name.
	const std::vector<Case> cases = {
		{ "no last_values", TVID + ":\n  tvid: " + TVID + "\n", "" },
		{ "null last_values", TVID + ":\n  tvid: " + TVID + "\n  last_values:\n", "" },
		{ "player name only", TVID + ":\n  tvid: " + TVID + "\n  last_values:\n    player_name: Bo\n", "Bo" },
		{ "a null name reads as text", TVID + ":\n  tvid: " + TVID + "\n  last_values:\n    player_name:\n", "null" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Write(c.text);
		Account account(Prefix());
		EXPECT_EQ(account.GetTVID(), TVID);
		EXPECT_EQ(account.GetPlayerName(), c.player_name);
		EXPECT_EQ(account.GetLastGameName(), "");
		// No setter has been called, so the completed file must have been written by the
		// constructor itself.
		EXPECT_EQ(File(), FileOf({ TVID, c.player_name, "", "" }));
	}
	EXPECT_TRUE(Logged("Updating accounts file"));
}

TEST_F(AccountTest, FilesWithoutAnAccountMakeANewOne) {
	// These texts parse but contain no entry whose key equals a usable tvid, so a new account
	// replaces them. Entries that are null or a list are passed over here, whereas an entry that
	// is plain text is an error in the next test.
	for (const std::string text : {
			 "", "just text\n", "{}\n", "a:\n  tvid: b\n", "\"\":\n  tvid: \"\"\n", "a: ~\nb: [1, 2]\n" }) {
		SCOPED_TRACE(text);
		Write(text);
		Account account(Prefix());
		EXPECT_TRUE(IsUUID(account.GetTVID()));
		EXPECT_EQ(File(), FileOf({ account.GetTVID(), "", "", "" }));
	}
	EXPECT_TRUE(Logged("Accounts file corrupted or invalid"));
}

TEST_F(AccountTest, UnreadableFilesAreErrorsAndStayAsTheyAre) {
	const std::vector<std::pair<std::string, std::string>> cases = {
		{ "a: [unclosed\n", "" },
		{ "- " + TVID + "\n", "found a list" },
		{ "a: text\n", "must hold values" },
		{ TVID + ":\n  tvid: " + TVID + "\n  last_values: text\n", "must hold values" },
		{ TVID + ":\n  tvid: " + TVID + "\n  last_values:\n    game_name: { a: 1 }\n", "\"game_name\" must be" },
		{ "a:\n  tvid: [a]\n", "\"tvid\" must be" },
		{ "? [a, b]\n: x\n", "key must be" },
	};
	for (const auto& [text, reason] : cases) {
		SCOPED_TRACE(text);
		Write(text);
		try {
			Account account(Prefix());
			ADD_FAILURE() << "no error";
		} catch (const std::runtime_error& e) {
			const std::string what = e.what();
			// Position 0 means that the message begins with the path, so the user learns which
			// file to correct before reading the reason.
			EXPECT_EQ(what.find("accounts file \"" + Prefix() + "accounts.yml\": "), 0u) << what;
			EXPECT_NE(what.find(reason), std::string::npos) << what;
		}
		// An error must not end in a new account being written over the file, which would lose a
		// tvid that could still be recovered by hand.
		EXPECT_EQ(File(), text);
	}
}

TEST_F(AccountTest, AFailedWriteIsReported) {
	// The account does not create its directory; if it did, this construction would succeed.
	EXPECT_THROW(Account(Prefix() + "missing/"), std::runtime_error);

	Account account(Prefix());
	const std::string before = File();
	std::filesystem::remove_all(m_dir.Path());
	// The setter stores the value before it writes the file, so the exception reports the lost
	// write while the new name stays in use for this run.
	EXPECT_THROW(account.SetPlayerName("Cy"), std::runtime_error);
	EXPECT_EQ(account.GetPlayerName(), "Cy");
	std::filesystem::create_directories(m_dir.Path());
}

// What a player typed, and a tvid the file held, are there at the next start:
// a tvid that came back changed would make a new account.
TEST_F(AccountTest, TheNextStartFindsTheSameAccount) {
	// Each tvid as a file written by hand would hold it.
	const std::vector<std::pair<std::string, std::string>> tvids = {
		{ "t\r", "\"t\\r\"" },
		{ "\r", "\"\\r\"" },
		{ TVID + " ", "\"" + TVID + " \"" },
	};
	for (const auto& [tvid, written] : tvids) {
		SCOPED_TRACE(written);
		Write(written + ":\n  tvid: " + written + "\n  last_values:\n    player_name: x\n    game_name: y\n    "
						"remote_address: z\n");
		{
			Account account(Prefix());
			// Stops here if the tvid was misread, since the setters below would then write under a
			// different account.
			ASSERT_EQ(account.GetTVID(), tvid);
			account.SetPlayerName("a\r");
			account.SetLastGameName("\r");
			account.SetLastRemoteAddress("host\r\n");
		}
		// The first account has gone out of scope, so these values can only have come from the
		// file. Carriage returns are the hard case: YAML treats a bare one as a line break, so it
		// survives only when escaped.
		Account again(Prefix());
		EXPECT_EQ(again.GetTVID(), tvid) << File();
		EXPECT_EQ(again.GetPlayerName(), "a\r") << File();
		EXPECT_EQ(again.GetLastGameName(), "\r") << File();
		EXPECT_EQ(again.GetLastRemoteAddress(), "host\r\n") << File();
	}
	// A tvid that was misread would be replaced without any exception, and the log would show it.
	EXPECT_FALSE(Logged("Creating local account"));
	EXPECT_FALSE(Logged("Accounts file corrupted or invalid"));
}

TEST_F(AccountTest, ScriptsReadAndAssignTheLastValues) {
	Write(FileOf({ TVID, "Ada", "g", "h" }));
	Account account(Prefix());
	osk::ExecutionPointer ep;
	m_world.Run([&]() {
		gc::Space* space = m_world.GetSpace();
		auto* global = new osk::context::GlobalContext(m_world.GetOSK(), "");
		m_world.Keep(global);
		auto* object = static_cast<osk::value::Object*>(account.Wrap(space, global, osk::si_t(), ep));
		EXPECT_EQ(object->GetObjectClass(), Account::WRAP_CLASS);
		EXPECT_EQ(object->GetObjectClass(), "Account");
		EXPECT_EQ(ObjectText(object), "Account{ game_name: g player_name: Ada remote_address: h }");
		// The tvid is kept from scripts in both directions: it is missing from the properties
		// here, and assigning it below fails as a property that does not exist.
		EXPECT_EQ(object->GetProperties().count("tvid"), 0u);

		const auto refused = [&](const std::string& key, osk::Value* value, const std::string& reason) {
			try {
				object->Set(key, value, space, global, osk::si_t(), ep);
				ADD_FAILURE() << key << ": no error";
			} catch (const osk::Exception& e) {
				EXPECT_EQ(e.error_class, "OSKInvalidAssignment");
				EXPECT_EQ(e.reason, reason);
			}
		};
		// Taken before the refused assignments, so that the comparison after them shows that none
		// of the three reached the file.
		const std::string file = File();
		refused("player_name", new osk::value::Int(space, 5), "Invalid assignment value type, expected: String, got: Int");
		refused("tvid", new osk::value::String(space, "x"), "Property does not exist");
		// A null value pointer stands for undefined, which is refused by type like the Int above
		// and does not clear the name.
		refused("game_name", nullptr, "Invalid assignment value type, expected: String, got: Undefined");
		EXPECT_EQ(File(), file);
		EXPECT_EQ(account.GetPlayerName(), "Ada");

		// Each accepted assignment writes the file at once.
		object->Set("player_name", new osk::value::String(space, "Bo"), space, global, osk::si_t(), ep);
		EXPECT_EQ(File(), FileOf({ TVID, "Bo", "g", "h" }));
		object->Set("game_name", new osk::value::String(space, "Duel"), space, global, osk::si_t(), ep);
		EXPECT_EQ(File(), FileOf({ TVID, "Bo", "Duel", "h" }));
		object->Set("remote_address", new osk::value::String(space, "::1"), space, global, osk::si_t(), ep);
		EXPECT_EQ(File(), FileOf({ TVID, "Bo", "Duel", "::1" }));
		EXPECT_EQ(account.GetLastRemoteAddress(), "::1");

		// A value set natively shows through a bound property of an older object.
		auto* older = static_cast<osk::value::Object*>(account.Wrap(space, global, osk::si_t(), ep));
		account.SetPlayerName("Cy");
		EXPECT_EQ(ScriptText(older->Get("player_name")), "Cy");

		// A write that fails is a script error; the value stays for this run.
		std::filesystem::remove_all(m_dir.Path());
		try {
			// The native setter throws std::runtime_error when the write fails; scripts must see
			// it as an osk::Exception with its own error class.
			object->Set("game_name", new osk::value::String(space, "Lost"), space, global, osk::si_t(), ep);
			ADD_FAILURE() << "no error";
		} catch (const osk::Exception& e) {
			EXPECT_EQ(e.error_class, "OSKOperationFailed");
		}
		EXPECT_EQ(account.GetLastGameName(), "Lost");
		std::filesystem::create_directories(m_dir.Path());
	});
}

// Texts that YAML would read as something else, or whose ends it would lose,
// if they were written plain.
const std::vector<std::string> s_awkward_texts = {
	"null", "~", "", "true", "12", "0x1F", "-1.5e3", "a: b", ":", "a #b", "#", "'quoted' \"twice\"", "line\nbreak",
	"\r", "a\r", "\ra", "a\r\n", "\n", " lead", "trail ", " ", "\t", "a\t", "h\xc3\xa9 \xe6\x97\xa5", "\x01\x7f",
	std::string("a\0b", 3), "--- a", "[a", "- a", "? a", "&a", "!a", "%a", "@a", "\\",
};

TEST(AccountFileTest, ValuesSurviveTheirOwnFile) {
	for (const auto& text : s_awkward_texts) {
		SCOPED_TRACE(::testing::PrintToString(text));
		// Puts the text on its own, at the start of a value and at the end of one, since quoting
		// depends on position: "\r" gives "\r", "\rg" and "r\r".
		std::vector<Account::file_values_t> cases = { { TVID, text, text + "g", "r" + text } };
		// An entry under an empty key is no account.
		if (!text.empty()) {
			// Here the text is the tvid and so also the entry's key, which has to be read back
			// equal to it for the account to be found.
			cases.push_back({ text, "p", "g", "r" });
		}
		for (const auto& values : cases) {
			const std::string file = Account::WriteAccountsFile(values);
			const auto read = Account::ReadAccountsFile(file, "x");
			EXPECT_TRUE(read) << file;
			// Skips the field checks when nothing was read, so one failing text neither
			// dereferences an empty result nor stops the remaining texts.
			if (!read) {
				continue;
			}
			EXPECT_EQ(read->tvid, values.tvid) << file;
			EXPECT_EQ(read->player_name, values.player_name) << file;
			EXPECT_EQ(read->game_name, values.game_name) << file;
			EXPECT_EQ(read->remote_address, values.remote_address) << file;
			// A file the writer has just produced is complete; if it asked for an update, each
			// start would rewrite it.
			EXPECT_FALSE(read->needs_update);
		}
	}
	EXPECT_EQ(Account::ShortTVID(TVID), "0b7e2c1a...");
	// A 36 character tvid keeps its first 8 characters, but a text of 4 keeps only 2, so a short
	// tvid does not appear whole either.
	EXPECT_EQ(Account::ShortTVID("null"), "nu...");
}

TEST(AccountFileTest, TheConfigurationNamesThePrefix) {
	// Has to run before the capture below is given a configuration, because without one there is
	// no prefix to take.
	EXPECT_THROW(Account(), std::runtime_error);

	test::TempDir dir;
	config::Config config("torvin");
	const std::string prefix = dir.Join("prefix");
	const char* argv[] = { "torvin", "--prefix", prefix.c_str() };
	config.Parse(3, argv);
	dir.MakeDirectory("prefix");
	test::LogCapture capture(&config);
	Account account;
	// The file opens with the entry's key, which is the 36 character tvid.
	EXPECT_EQ(dir.ReadFile("prefix/accounts.yml").substr(0, 36), account.GetTVID());
	game::backend::settings::Settings settings;
	// The settings build an account of their own; an equal tvid shows that it loaded the file
	// written by the first one instead of creating another.
	EXPECT_EQ(settings.local.account.GetTVID(), account.GetTVID());
}

}  // namespace
