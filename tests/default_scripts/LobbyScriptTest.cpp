// The multiplayer steps of the main menu and the lobby on a real element
// tree, with the root object, the game, its players and the connection
// played by script objects. The test raises the events that the game and
// the connection would raise and reads what the scripts sent and showed.
#include <cctype>
#include <string>
#include <vector>

#include "InterfaceScriptFixture.h"
#include "ui/dom/ChoiceList.h"

namespace {

// Players are made afresh at each request, as the game makes them, from
// s.seats; what the scripts send is recorded in s.sent.
const std::string LOBBY_FAKES = R"(
s.sent = [];
s.torvin = events();
s.torvin.config = {};
s.torvin.init = () => { s.sent :+ 'init'; };
s.torvin.deinit = () => { s.sent :+ 'deinit'; };
s.torvin.exit = () => { s.sent :+ 'exit'; };
s.torvin.reset = () => { s.sent :+ 'reset'; };
s.torvin.start_game = () => { s.sent :+ 'start_game'; };
s.torvin.connect = () => {
	s.sent :+ ('connect ' + s.settings.local.network_role);
	s.connection = events();
	s.connection.open = (f) => {
		s.sent :+ 'open';
		s.on_open = f;
	};
	s.connection.close = () => { s.sent :+ 'close'; };
	return s.connection;
};
s.settings = {
	global: {
		game_name: '',
		map: { size_x: 112, size_y: 56, ocean_coverage: 0.4, erosive_forces: 0.75, native_lifeforms: 0.5, cloud_cover: 0.5 }
	},
	local: { game_mode: 'single', network_type: 'none', network_role: 'none', player_name: '', remote_address: '' }
};
s.settings.local.account = { game_name: 'Old game', player_name: 'Old name', remote_address: '10.0.0.1' };
s.game = events();
s.torvin.game = s.game;
s.slave = false;
s.game.is_slave = () => { return s.slave; };
s.game.get_settings = () => { return s.settings; };
s.game.event = (name, data) => { s.sent :+ (name + ' ' + #to_string(data)); };
s.factions = [
	{ id: 'GAIANS', name: 'Gaians', text_color: { r: 0.0, g: 1.0, b: 0.0, a: 1.0 } },
	{ id: 'HIVE', name: 'Hive', text_color: { r: 1.0, g: 0.0, b: 0.0, a: 1.0 } }
];
s.game.get_fm = () => {
	let fm = {};
	fm.list = () => { return s.factions; };
	return fm;
};
s.seats = {};
s.seat = (id, name) => {
	let key = #to_string(id);
	s.seats[key] = { name: name, ready: false, faction: 'RANDOM' };
};
s.player = (id) => {
	let key = #to_string(id);
	let seat = s.seats[key];
	let p = { id: id, name: seat.name };
	p.is_ready = () => { return s.seats[key].ready; };
	p.get_faction = () => {
		let faction = s.seats[key].faction;
		for (f of s.factions) {
			if (f.id == faction) {
				return f;
			}
		}
	};
	return p;
};
s.local = 0;
s.game.get_player = () => { return s.player(s.local); };
s.game.get_players = () => {
	let players = [];
	for (key in s.seats) {
		players :+ s.player(#to_int(key));
	}
	return players;
};
// Raises an event whose one field is a player.
s.with_player = (source, name, id) => {
	let data = {};
	data.player = s.player(id);
	source.trigger(name, data);
};
s.update = (id, ready) => {
	let key = #to_string(id);
	s.seats[key].ready = ready;
	s.with_player(s.game, 'player_update', id);
};
)";

class LobbyScriptTest : public test::InterfaceScriptFixture {
protected:
	LobbyScriptTest()
		: InterfaceScriptFixture("lobby-test.trv.js") {
		EXPECT_EQ(Run(LOBBY_FAKES), "none");
	}

	// The menu as the frame loads it, then "mainmenu_show" with the settings
	// (the configuration set before, as the command line would).
	void ShowMenu(const std::string& config = "") {
		ASSERT_EQ(Run(config + R"(
			for (sheet of ['common', 'system', 'popup', 'lobby']) {
				let style = #include('styles/' + sheet);
				style(ui);
			}
			let m = {};
			m.torvin = s.torvin;
			m.ui = ui;
			m.root = ui.root;
			m.utils = {};
			let menu = #include('parts/mainmenu/mainmenu');
			menu(m);
			let data = {};
			data.settings = s.settings;
			s.torvin.trigger('mainmenu_show', data);
		)"),
			"none");
		Advance(500);
	}

	// From the first list to the service window.
	void ToServiceWindow() {
		ShowMenu();
		for (int i = 0; i < 4; i++) {
			Key(input::K_DOWN);
		}
		Key(input::K_ENTER);
		Advance(500);
	}

	// Every element under the root whose last class is `name`, depth first
	// in creation order.
	std::vector<ui::dom::Object*> Find(const std::string& name) {
		std::vector<ui::dom::Object*> found;
		const std::function<void(ui::dom::Object*)> walk = [&](ui::dom::Object* element) {
			const auto& links = element->GetClasses();
			const auto* last = links.empty() ? nullptr : dynamic_cast<const ui::Class*>(links.back());
			if (last && last->GetName() == name) {
				found.push_back(element);
			}
			if (auto* container = dynamic_cast<ui::dom::Container*>(element)) {
				for (const auto& it : container->GetChildren()) {
					walk(it.second.element);
				}
			}
		};
		walk(Root());
		return found;
	}
	// The choice list of the window on top.
	ui::dom::ChoiceList* List() {
		ui::dom::ChoiceList* found = nullptr;
		const std::function<void(ui::dom::Object*)> walk = [&](ui::dom::Object* element) {
			if (auto* list = dynamic_cast<ui::dom::ChoiceList*>(element)) {
				found = list;
			}
			if (auto* container = dynamic_cast<ui::dom::Container*>(element)) {
				for (const auto& it : container->GetChildren()) {
					walk(it.second.element);
				}
			}
		};
		walk(Root());
		return found;
	}
	ui::dom::Object* One(const std::string& name, size_t index = 0) {
		const auto found = Find(name);
		EXPECT_LT(index, found.size()) << name;
		return index < found.size() ? found[index] : nullptr;
	}
	static std::string Value(const ui::dom::Object* element, const std::string& property) {
		const auto* value = element ? element->GetCurrentValue(property) : nullptr;
		return value ? value->ToString() : "(none)";
	}
	// The title of the window on top: the last one made.
	std::string Title() {
		const auto windows = Find("window");
		return windows.empty() ? "(no window)" : Value(windows.back(), "title");
	}
	void ClickOn(ui::dom::Object* element) {
		ASSERT_NE(element, nullptr);
		const auto& area = element->GetGeometry()->GetArea();
		Click(static_cast<int64_t>(area.left + area.width / 2), static_cast<int64_t>(area.top + area.height / 2));
	}
	// Replaces the text of an input by clicking on it and typing.
	void Type(ui::dom::Object* input, const std::string& text) {
		ClickOn(input);
		for (size_t i = Value(input, "value").size(); i > 0; i--) {
			Key(input::K_BACKSPACE);
		}
		for (const char c : text) {
			const input::key_code_t code = std::isalpha(static_cast<unsigned char>(c))
				? static_cast<input::key_code_t>(input::K_A + (std::tolower(static_cast<unsigned char>(c)) - 'a'))
				: c == ' ' ? input::K_SPACE : input::K_NONE;
			Send(test::TreeFixture::Key(code, c, 0));
		}
	}
	// Chooses an item of a select through its list, by the item's class and
	// label.
	void Choose(ui::dom::Object* select, const std::string& item_class, const std::string& label) {
		ClickOn(select);
		for (auto* item : Find(item_class)) {
			if (item->IsVisible() && Value(item, "text") == label) {
				ClickOn(item);
				return;
			}
		}
		ADD_FAILURE() << "no item " << label;
	}
	// The texts of the chat, oldest first.
	std::string Chat() {
		std::string lines;
		for (auto* line : Find("popup-list-line")) {
			lines += static_cast<ui::dom::Text*>(line)->GetText() + "|";
		}
		return lines;
	}
	// Into the lobby of a command-line host, its connection open, the host in
	// seat 0 and `others` seated after it.
	void HostLobby(const std::vector<std::string>& others = {}) {
		std::string seats = "s.seat(0, 'Hostess');";
		for (size_t i = 0; i < others.size(); i++) {
			seats += "s.seat(" + std::to_string(i + 1) + ", '" + others[i] + "');";
		}
		ShowMenu(seats + "s.torvin.config = { host: true, gamename: 'Planet', playername: 'Hostess' };");
		ASSERT_EQ(Run("s.on_open();"), "none");
	}
	// What the scripts sent since the last call, each followed by "|".
	std::string Sent() {
		return Run("let text = ''; for (line of s.sent) { text += line + '|'; } s.sent = []; return text;");
	}
};

// The service and role windows: the choice is stored and preselected when
// shown again (the first item before any), and only the internet service
// and its roles lead on.
TEST_F(LobbyScriptTest, ServiceAndRoleChoices) {
	ToServiceWindow();
	EXPECT_EQ(Title(), "Multiplayer Setup");
	EXPECT_EQ(Run("return s.settings.local.game_mode;"), "multi");
	EXPECT_EQ(Value(List(), "value"), "simple_tcpip");
	ClickOn(One("popup-list-button", 1));
	Key(input::K_ENTER);
	EXPECT_EQ(Run("return s.settings.local.network_type;"), "hotseat");
	EXPECT_EQ(Title(), "ERROR");
	EXPECT_NE(Texts("ui.root").find("This feature is not implemented yet."), std::string::npos);
	Key(input::K_ENTER);
	// Back at the service window, the stored choice chosen.
	EXPECT_EQ(Title(), "Multiplayer Setup");
	EXPECT_EQ(Value(List(), "value"), "hotseat");
	ClickOn(One("popup-list-button", 0));
	Key(input::K_ENTER);
	EXPECT_EQ(Title(), "Host or Join Session");
	EXPECT_EQ(Value(List(), "value"), "server");
	ClickOn(One("popup-list-button", 1));
	Key(input::K_ENTER);
	EXPECT_EQ(Run("return s.settings.local.network_role;"), "client");
	EXPECT_EQ(Title(), "Join Multiplayer Game");
	Key(input::K_ESCAPE);
	EXPECT_EQ(Title(), "Host or Join Session");
	EXPECT_EQ(Value(List(), "value"), "client");
	ClickOn(One("popup-list-button", 0));
	Key(input::K_ENTER);
	EXPECT_EQ(Title(), "Host Multiplayer Game");
	EXPECT_EQ(Run("return s.settings.local.network_role;"), "server");
}

// The host and join dialogs store the trimmed texts in the account even
// when one is missing, name what is missing, and show the stored texts
// again; with both texts they go on to the lobby.
TEST_F(LobbyScriptTest, DialogsStoreAndCheckTheirTexts) {
	ToServiceWindow();
	ClickOn(One("popup-list-button", 0));
	Key(input::K_ENTER);
	ClickOn(One("popup-list-button", 0));
	Key(input::K_ENTER);
	ASSERT_EQ(Title(), "Host Multiplayer Game");
	EXPECT_EQ(Value(One("popup-input", 0), "value"), "Old game");
	EXPECT_EQ(Value(One("popup-input", 1), "value"), "Old name");
	Type(One("popup-input", 0), "  My game ");
	Type(One("popup-input", 1), "  ");
	Key(input::K_ENTER);
	EXPECT_EQ(Title(), "ERROR");
	EXPECT_NE(Texts("ui.root").find("Enter your name!"), std::string::npos);
	EXPECT_EQ(Run("return s.settings.local.account.game_name;"), "My game");
	EXPECT_EQ(Run("return s.settings.local.account.player_name;"), "");
	Key(input::K_ENTER);
	ASSERT_EQ(Title(), "Host Multiplayer Game");
	EXPECT_EQ(Value(One("popup-input", 0), "value"), "My game");
	Type(One("popup-input", 0), "");
	Type(One("popup-input", 1), "Ann");
	Key(input::K_ENTER);
	EXPECT_NE(Texts("ui.root").find("Enter game name!"), std::string::npos);
	Key(input::K_ENTER);
	Type(One("popup-input", 0), "Moon");
	// The host's limit is on its guests' names: its own may be longer.
	const std::string long_name(25, 'a');
	Type(One("popup-input", 1), long_name);
	Key(input::K_ENTER);
	EXPECT_EQ(Title(), "Multiplayer Setup");
	EXPECT_EQ(Run("return [s.settings.global.game_name, s.settings.local.player_name];"), "[ Moon, " + long_name + " ]");
	EXPECT_NE(Sent().find("connect server|open|"), std::string::npos);

	// Back out of the lobby (its connection closed) and the role window to
	// the join dialog.
	Key(input::K_ESCAPE);
	EXPECT_EQ(Sent(), "close|");
	Key(input::K_ESCAPE);
	ClickOn(One("popup-list-button", 1));
	Key(input::K_ENTER);
	ASSERT_EQ(Title(), "Join Multiplayer Game");
	EXPECT_EQ(Value(One("popup-input", 0), "value"), "10.0.0.1");
	EXPECT_EQ(Value(One("popup-input", 1), "value"), long_name);
	Type(One("popup-input", 1), "Ann");
	Type(One("popup-input", 0), " ");
	Key(input::K_ENTER);
	EXPECT_NE(Texts("ui.root").find("Enter address!"), std::string::npos);
	Key(input::K_ENTER);
	Type(One("popup-input", 0), " localhost ");
	// A name the host would send off for its length is refused here, with
	// the host's text; one at the limit goes on.
	Type(One("popup-input", 1), std::string(25, 'n'));
	Key(input::K_ENTER);
	EXPECT_EQ(Title(), "ERROR");
	EXPECT_NE(Texts("ui.root").find("Player name is too long (at most 24 bytes)"), std::string::npos);
	EXPECT_EQ(Sent(), "");
	Key(input::K_ENTER);
	ASSERT_EQ(Title(), "Join Multiplayer Game");
	Type(One("popup-input", 1), std::string(24, 'n'));
	Key(input::K_ENTER);
	EXPECT_EQ(Run("return [s.settings.local.remote_address, s.settings.local.account.remote_address];"),
		"[ localhost, localhost ]");
	EXPECT_EQ(Sent(), "connect client|open|");
}

// Lines that come before the connection is open wait for the chat; the
// sections follow the players, and typed lines go to the game.
TEST_F(LobbyScriptTest, ChatAndPlayers) {
	ShowMenu("s.seat(0, 'Hostess'); s.torvin.config = { host: true, gamename: 'Planet', playername: 'Hostess' };");
	EXPECT_EQ(Sent(), "init|connect server|open|");
	ASSERT_EQ(Run(R"(
		s.with_player(s.connection, 'player_join', 0);
		let data = {};
		data.player = s.player(0);
		data.text = 'early';
		s.game.trigger('chat_message', data);
		s.on_open();
	)"),
		"none");
	EXPECT_EQ(Chat(), "Hostess joined the game.|Hostess: early|");
	EXPECT_EQ(Value(Find("popup-panel-header-text").at(0), "text"), "Planet");
	EXPECT_EQ(Find("lobby-player-row").size(), 1u);
	ASSERT_EQ(Run("s.seat(1, 'Guest'); s.seats['1'].faction = 'HIVE'; s.with_player(s.connection, 'player_join', 1);"),
		"none");
	EXPECT_EQ(Chat(), "Hostess joined the game.|Hostess: early|Guest joined the game.|");
	ASSERT_EQ(Find("lobby-player-row").size(), 2u);
	// The guest's row: in its faction's colour, not editable here.
	auto* guest_faction = One("lobby-player-faction", 1);
	EXPECT_EQ(Value(guest_faction, "value"), "HIVE");
	EXPECT_EQ(Value(guest_faction, "color"), "rgba(255, 0, 0, 255)");
	EXPECT_EQ(Value(One("lobby-player-name", 1), "color"), "rgba(255, 0, 0, 255)");
	EXPECT_EQ(Value(guest_faction, "readonly"), "true");
	EXPECT_EQ(Value(One("lobby-player-faction", 0), "readonly"), "false");
	EXPECT_EQ(Find("lobby-player-notready").size(), 2u);
	// The own faction goes to the game.
	Choose(One("lobby-player-faction", 0), "lobby-player-choice", "Gaians");
	EXPECT_EQ(Sent(), "select_faction { faction: GAIANS }|");

	ui::dom::Object* input = nullptr;
	for (auto* candidate : Find("popup-input")) {
		input = candidate;
	}
	Type(input, "hi all");
	Key(input::K_ENTER);
	EXPECT_EQ(Value(input, "value"), "");
	Key(input::K_ENTER);
	EXPECT_EQ(Sent(), "chat_message { text: hi all }|");

	ASSERT_EQ(Run("s.with_player(s.connection, 'player_leave', 1);"), "none");
	EXPECT_EQ(Find("lobby-player-row").size(), 1u);
	EXPECT_EQ(Chat(), "Hostess joined the game.|Hostess: early|Guest joined the game.|Guest left the game.|");
	// The chat keeps the last 50 lines.
	ASSERT_EQ(Run(R"(
		let n = 0;
		while (n < 50) {
			let data = {};
			data.player = s.player(0);
			data.text = #to_string(n);
			s.game.trigger('chat_message', data);
			n++;
		}
	)"),
		"none");
	const auto lines = Find("popup-list-line");
	ASSERT_EQ(lines.size(), 50u);
	EXPECT_EQ(static_cast<ui::dom::Text*>(lines.front())->GetText(), "Hostess: 0");
}

// A player already ready when the lobby opens is counted; the countdown
// starts once all are ready, stops when one is no longer ready, starts from
// three seconds again, and ends in the game, the connection kept.
TEST_F(LobbyScriptTest, ReadyPlayersCountDownToTheGame) {
	ASSERT_EQ(Run("s.seat(0, 'Hostess'); s.seat(1, 'Guest'); s.seats['1'].ready = true;"), "none");
	HostLobby();
	EXPECT_EQ(Find("lobby-player-ready").size(), 1u);
	Sent();
	auto* ready = One("popup-button", 0);
	ASSERT_EQ(Value(ready, "text"), "Ready");
	ClickOn(ready);
	EXPECT_EQ(Sent(), "ready_or_not { ready: true }|");
	ASSERT_EQ(Run("s.update(0, true);"), "none");
	EXPECT_EQ(Value(ready, "text"), "Not ready");
	EXPECT_EQ(Value(One("lobby-player-faction", 0), "readonly"), "true");
	EXPECT_EQ(Chat(), "Hostess is ready!|All players are ready. Starting game in 3 seconds...|");
	Advance(2000);
	ASSERT_EQ(Run("s.update(1, false);"), "none");
	Advance(2000);
	EXPECT_EQ(Sent(), "");
	EXPECT_EQ(Run("s.update(1, true);"), "none");
	Advance(2900);
	EXPECT_EQ(Sent(), "");
	EXPECT_EQ(Chat(),
		"Hostess is ready!|All players are ready. Starting game in 3 seconds...|Guest is not ready.|Guest is ready!|"
		"All players are ready. Starting game in 3 seconds...|");
	Advance(200);
	EXPECT_EQ(Sent(), "start_game|");
	EXPECT_TRUE(Find("window").empty());
	// The game announces the players again: the lobby is gone.
	testing::internal::CaptureStdout();
	ASSERT_EQ(Run("s.with_player(s.connection, 'player_join', 1); s.update(1, false);"), "none");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// The host changes the settings through the game; a slave's selects do not
// open, and follow what the game reports.
TEST_F(LobbyScriptTest, SettingsOnlyTheHostChanges) {
	HostLobby();
	Sent();
	const auto selects = Find("popup-list-select");
	ASSERT_EQ(selects.size(), 8u);
	EXPECT_EQ(Value(selects[3], "value"), "112x56");
	EXPECT_EQ(Value(selects[4], "value"), "0.4");
	EXPECT_EQ(Value(selects[5], "value"), "0.75");
	Choose(selects[4], "popup-list-select-item", "70-90% of surface");
	Choose(selects[3], "popup-list-select-item", "Huge planet");
	EXPECT_EQ(Sent(),
		"game_settings { changes: [ [ ocean_coverage, 0.8 ] ] }|game_settings { changes: [ [ planet_size, 180x90 ] ] }|");
}

TEST_F(LobbyScriptTest, SlaveSettingsFollowTheGame) {
	ASSERT_EQ(Run("s.slave = true; s.local = 1; s.seat(0, 'Hostess'); s.seat(1, 'Guest');"), "none");
	ShowMenu("s.torvin.config = { join: 'localhost', playername: 'Guest' };");
	ASSERT_EQ(Run("s.on_open();"), "none");
	EXPECT_EQ(Sent(), "init|connect client|open|");
	const auto follower = Find("popup-list-select");
	ASSERT_EQ(follower.size(), 8u);
	for (auto* select : follower) {
		EXPECT_EQ(Value(select, "readonly"), "true");
	}
	ClickOn(follower[4]);
	EXPECT_EQ(Sent(), "");
	EXPECT_EQ(Value(One("lobby-player-faction", 1), "readonly"), "false");
	EXPECT_EQ(Value(One("lobby-player-faction", 0), "readonly"), "true");
	ASSERT_EQ(Run(R"(
		let data = {};
		data.settings = [['ocean_coverage', 0.8], ['planet_size', '180x90'], ['size_x', 180]];
		s.game.trigger('game_settings', data);
	)"),
		"none");
	EXPECT_EQ(Value(follower[4], "value"), "0.8");
	EXPECT_EQ(Value(follower[3], "value"), "180x90");
}

// The first game state decides: a host still initialising or a state
// unknown is an error whose OK connects anew; a running game starts at
// once. A lost connection leaves the lobby for the dialog under the reason.
TEST_F(LobbyScriptTest, GameStatesErrorsAndLostConnections) {
	ToServiceWindow();
	ClickOn(One("popup-list-button", 0));
	Key(input::K_ENTER);
	ClickOn(One("popup-list-button", 1));
	Key(input::K_ENTER);
	Key(input::K_ENTER);
	ASSERT_EQ(Title(), "Multiplayer Setup");
	Sent();
	struct Case {
		const char* event;
		const char* shown;
	} cases[] = {
		{ "s.connection.trigger('game_state', { state: 'initializing' });", "Server is initializing, try again later" },
		{ "s.connection.trigger('game_state', { state: 'over' });", "Unexpected game state: over" },
		{ "s.connection.trigger('error', { message: 'Connection refused' });", "Connection refused" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.shown);
		ASSERT_EQ(Run(c.event), "none");
		EXPECT_EQ(Title(), "ERROR");
		EXPECT_NE(Texts("ui.root").find(c.shown), std::string::npos);
		EXPECT_EQ(Sent(), "close|");
		Key(input::K_ENTER);
		EXPECT_EQ(Title(), "Multiplayer Setup");
		EXPECT_EQ(Sent(), "connect client|open|");
	}
	// Only the first state counts.
	ASSERT_EQ(Run("s.connection.trigger('game_state', { state: 'lobby' });"), "none");
	ASSERT_EQ(Run("s.connection.trigger('game_state', { state: 'initializing' });"), "none");
	EXPECT_EQ(Title(), "Multiplayer Setup");
	EXPECT_EQ(Sent(), "");

	ASSERT_EQ(Run("s.on_open(); s.connection.trigger('disconnect', { reason: '' });"), "none");
	EXPECT_EQ(Title(), "ERROR");
	EXPECT_NE(Texts("ui.root").find("Connection lost"), std::string::npos);
	EXPECT_EQ(Sent(), "");
	Key(input::K_ENTER);
	EXPECT_EQ(Title(), "Join Multiplayer Game");
	Key(input::K_ENTER);
	ASSERT_EQ(Run("s.connection.trigger('disconnect', { reason: 'Kicked' });"), "none");
	EXPECT_NE(Texts("ui.root").find("Kicked"), std::string::npos);
	Key(input::K_ENTER);
	Key(input::K_ENTER);
	Sent();
	ASSERT_EQ(Run("s.connection.trigger('game_state', { state: 'running' });"), "none");
	EXPECT_EQ(Sent(), "start_game|");
	EXPECT_TRUE(Find("window").empty());
}

// Leaving a command-line lobby resets the program, and the next showing of
// the menu ends it.
TEST_F(LobbyScriptTest, CommandLineLobbyEndsTheProgram) {
	HostLobby();
	Sent();
	ClickOn(One("popup-button", 1));
	EXPECT_EQ(Sent(), "close|reset|");
	ASSERT_EQ(Run("let data = {}; data.settings = s.settings; s.torvin.trigger('mainmenu_show', data);"), "none");
	EXPECT_EQ(Sent(), "exit|");
}

}  // namespace
