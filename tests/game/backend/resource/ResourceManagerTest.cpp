// The resource manager: its registry and the frontend requests it queues,
// its list form in the world snapshot, and its script object.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "GameWorld.h"
#include "game/backend/resource/Resource.h"
#include "game/backend/resource/ResourceManager.h"
#include "types/Buffer.h"

namespace {

using game::FrontendRequest;
using game::backend::resource::Resource;
using game::backend::resource::ResourceManager;

// Googletest builds a new fixture for each test, so every test starts with its own game world and
// an empty manager, and definitions or queued requests cannot pass from one test to the next.
// Scripts reach the manager under the name rm.
class ResourceManagerTest : public ::testing::Test {
protected:
	ResourceManagerTest() {
		w.world.Run([&]() {
			rm = new ResourceManager(&w.game);
			// The fixture holds the manager by a plain pointer and never deletes it. It is handed
			// to Keep at once, as GameWorld does with its own context and state.
			w.world.Keep(rm);
		});
		// Takes away whatever the start of the game and the manager's construction queued, since
		// the tests compare the exact list of requests that follows.
		w.Fetch();
	}

	// The caller gets a bare new object: a test either hands it to DefineResource and does not
	// touch its lifetime again, or holds it in a unique_ptr. The name is derived from the id, so
	// "B" gives "B name", which the record checks below rely on.
	static Resource* Make(const std::string& id, std::vector<Resource::rect_t> coords = { { 1, 2, 3, 4 } }) {
		return new Resource(id, id + " name", { "newicons.pcx", std::move(coords) });
	}
	// The four numbers differ from each other, so a reader or writer that swaps two of them is
	// noticed: x1 is 2, y1 is 175, x2 is 22 and y2 is 194.
	static Resource::render_info_t NoResource() { return { "newicons.pcx", { { 2, 175, 22, 194 } } }; }

	// Goes through WithRW, as the manager's changing methods refuse a script without write access.
	test::ScriptOutcome Run(const std::string& source) { return w.TryRW(source, { { "rm", rm } }); }
	// For the refusals, and for the methods that work without write access, such as on, off and
	// trigger.
	test::ScriptOutcome RunReadOnly(const std::string& source) { return w.Try(source, { { "rm", rm } }); }

	// The types of the queued requests, in order.
	std::vector<int> Kinds(const std::vector<FrontendRequest>& requests) {
		// Reduces the requests to their types, so that a whole sequence is compared in one
		// assertion and a missing, extra or misplaced request shows in the failure text.
		std::vector<int> kinds;
		for (const auto& request : requests) {
			kinds.push_back(request.type);
		}
		return kinds;
	}

	test::GameWorld w;
	ResourceManager* rm = nullptr;
};

TEST_F(ResourceManagerTest, DefineAndUndefineKeepOrderAndTellTheFrontend) {
	rm->DefineResource(Make("A"));
	// Defined without rectangles, so that the record read back below also covers a count of zero.
	rm->DefineResource(Make("B", {}));
	rm->DefineResource(Make("C"));
	rm->UndefineResource("B");
	// The id list carries the definition order: taking B out of the middle leaves A and C in their
	// places.
	EXPECT_EQ(rm->GetResourceIds(), (std::vector<std::string>{ "A", "C" }));
	// The lookup by id and the ordered id list must shrink together, so both are checked after the
	// removal.
	EXPECT_EQ(rm->GetResources().size(), 2u);
	EXPECT_EQ(rm->GetResources().at("C")->id, "C");

	const auto requests = w.Fetch();
	// ASSERT, since the lines below index into the list: entry 1 is the definition of B and entry
	// 3 its removal.
	ASSERT_EQ(Kinds(requests), (std::vector<int>{ FrontendRequest::FR_RESOURCE_DEFINE,
									FrontendRequest::FR_RESOURCE_DEFINE, FrontendRequest::FR_RESOURCE_DEFINE,
									FrontendRequest::FR_RESOURCE_UNDEFINE }));
	// The definition travels in its record form, which the frontend reads.
	types::Buffer record(*requests[1].data.resource_define.serialized_resource);
	// Unserialize returns a new object that the caller must delete.
	std::unique_ptr<Resource> b(Resource::Unserialize(record));
	EXPECT_EQ(b->id, "B");
	EXPECT_EQ(b->name, "B name");
	EXPECT_TRUE(b->render.coords.empty());
	EXPECT_EQ(*requests[3].data.resource_undefine.resource_id, "B");

	// An id can come back after it went, at the end of the order.
	rm->DefineResource(Make("B"));
	// B does not get its old place between A and C back; a new definition is appended.
	EXPECT_EQ(rm->GetResourceIds(), (std::vector<std::string>{ "A", "C", "B" }));
}

TEST_F(ResourceManagerTest, NoResourceRequests) {
	rm->DefineNoResource(NoResource());
	EXPECT_TRUE(rm->IsNoResourceDefined());
	// Undefining clears the stored file and rectangles as well as the flag, so GetNoResource gives
	// an empty render description afterwards and not the last one.
	rm->UndefineNoResource();
	EXPECT_FALSE(rm->IsNoResourceDefined());
	EXPECT_TRUE(rm->GetNoResource().file.empty());
	EXPECT_TRUE(rm->GetNoResource().coords.empty());
	const auto requests = w.Fetch();
	ASSERT_EQ(Kinds(requests),
		(std::vector<int>{ FrontendRequest::FR_NO_RESOURCE_DEFINE, FrontendRequest::FR_NO_RESOURCE_UNDEFINE }));
	// This payload is shorter than a resource record: the file name and then the four numbers,
	// with no id, no name and no rectangle count. The check for zero remaining bytes below proves
	// that nothing follows.
	types::Buffer payload(*requests[0].data.no_resource_define.serialized_resource);
	EXPECT_EQ(payload.ReadString(), "newicons.pcx");
	for (const int64_t expected : { 2, 175, 22, 194 }) {
		EXPECT_EQ(payload.ReadInt(), expected);
	}
	EXPECT_EQ(payload.GetRemaining(), 0u);
}

TEST_F(ResourceManagerTest, ListRoundTripInDefinitionOrder) {
	// The ids are not in alphabetical order on purpose. A list written in key order would begin
	// with A, ENERGY, MINERALS and so fail the comparison of the ids.
	for (const char* id : { "NUTRIENTS", "MINERALS", "ENERGY", "Z", "A" }) {
		rm->DefineResource(Make(id));
	}
	rm->DefineNoResource(NoResource());
	types::Buffer buffer;
	rm->Serialize(buffer);
	// The bytes are kept as text because they are needed twice: as the input of the second manager
	// and for the comparison with what that manager writes.
	const std::string bytes = buffer.ToString();

	ResourceManager* other = nullptr;
	w.world.Run([&]() {
		// The second manager belongs to the same game, so its requests land in the same queue as
		// those of rm.
		other = new ResourceManager(&w.game);
		w.world.Keep(other);
	});
	// Gives the reader something to replace, both a resource and a no-resource entry, to show that
	// reading replaces the contents and does not merge into them.
	other->DefineResource(Make("OLD"));
	other->DefineNoResource({ "old.pcx", { { 9, 9, 9, 9 } } });
	// Drops the requests of both managers' definitions, so that the next Fetch holds only what
	// Unserialize queues.
	w.Fetch();
	types::Buffer read(bytes);
	other->Unserialize(read);
	// The reader must use up its list exactly, no-resource part included.
	EXPECT_EQ(read.GetRemaining(), 0u);
	EXPECT_EQ(other->GetResourceIds(), rm->GetResourceIds());
	EXPECT_FALSE(other->GetResources().count("OLD"));
	EXPECT_EQ(other->GetNoResource().file, "newicons.pcx");
	EXPECT_EQ(other->GetNoResource().coords.at(0).y1, 175);
	// The old definitions go silently; every new one is told.
	std::vector<int> expected(5, FrontendRequest::FR_RESOURCE_DEFINE);
	expected.push_back(FrontendRequest::FR_NO_RESOURCE_DEFINE);
	// Six requests in all: five definitions and then the no-resource one. Neither OLD nor old.pcx
	// causes an undefine request.
	EXPECT_EQ(Kinds(w.Fetch()), expected);
	// Both sides write the same bytes.
	types::Buffer again;
	other->Serialize(again);
	EXPECT_EQ(again.ToString(), bytes);
}

TEST_F(ResourceManagerTest, EmptyListAndTheRecordsOwnId) {
	types::Buffer empty;
	rm->Serialize(empty);
	{
		types::Buffer expected;
		// The smallest list is a count of zero followed by the flag that says whether a
		// no-resource entry comes next.
		expected.WriteInt(0);
		expected.WriteBool(false);
		EXPECT_EQ(empty.ToString(), expected.ToString());
	}
	rm->DefineResource(Make("GONE"));
	w.Fetch();
	// Reading the empty list removes GONE, and as the next lines show, no request is queued for
	// it.
	rm->Unserialize(empty);
	EXPECT_TRUE(rm->GetResourceIds().empty());
	EXPECT_TRUE(w.Fetch().empty());

	// The key in front of a record is not what names the definition.
	types::Buffer list;
	// The list is built by hand as count, key, record and flag, with KEY in front of a record
	// whose own id is OWN. The manager's own writer is not used, as the two names have to differ.
	list.WriteInt(1);
	list.WriteString("KEY");
	// The temporary unique_ptr frees the resource at the end of this statement, after its bytes
	// have been written to the list.
	list.WriteString(std::unique_ptr<Resource>(Make("OWN"))->Serialize().ToString());
	list.WriteBool(false);
	rm->Unserialize(list);
	EXPECT_EQ(rm->GetResourceIds(), (std::vector<std::string>{ "OWN" }));
}

TEST_F(ResourceManagerTest, HostileListsChangeNothing) {
	// One definition has to exist before the bad lists are read, otherwise a reader that clears
	// first and fails later would pass unnoticed.
	rm->DefineResource(Make("KEPT"));
	w.Fetch();
	const auto record = [](const std::string& id) {
		std::unique_ptr<Resource> resource(Make(id));
		return resource->Serialize().ToString();
	};
	// The count is passed apart from the ids so that the two can disagree. With tail set to false
	// the list ends before the no-resource flag.
	const auto list = [&](int64_t count, const std::vector<std::string>& ids, bool tail) {
		types::Buffer buffer;
		buffer.WriteInt(count);
		for (const auto& id : ids) {
			buffer.WriteString(id);
			buffer.WriteString(record(id));
		}
		if (tail) {
			buffer.WriteBool(false);
		}
		return buffer.ToString();
	};
	struct case_t {
		const char* what;
		std::string bytes;
	};
	// Each entry breaks one rule of the list. The count of 1 shifted left by 40, about a million
	// million, is followed by no entries, so the reader has to fail with a runtime_error and not
	// with an allocation error. The duplicate list is well formed apart from its repeated id.
	const case_t cases[] = {
		{ "empty", "" },
		{ "negative count", list(-1, {}, true) },
		{ "count beyond the bytes", list(int64_t(1) << 40, {}, true) },
		{ "duplicate id", list(2, { "A", "A" }, true) },
		{ "no tail", list(1, { "A" }, false) },
		{ "no-resource cut", list(0, {}, false) + [] {
			 // Announces a no-resource entry but gives one of its four numbers.
			 types::Buffer b;
			 b.WriteBool(true);
			 b.WriteString("f.pcx");
			 b.WriteInt(1);
			 return b.ToString();
		 }() },
		{ "damaged record", [&] {
			 types::Buffer b;
			 b.WriteInt(1);
			 b.WriteString("A");
			 // Only the inner record is cut. The outer string around it is written whole, so the
			 // list itself reads well up to the point where the record is parsed.
			 b.WriteString(record("A").substr(0, 20));
			 b.WriteBool(false);
			 return b.ToString();
		 }() },
	};
	// All cases use the same manager, and KEPT must outlive each of them with no request queued. A
	// new definition must therefore not be announced before the whole list has been read.
	for (const auto& c : cases) {
		types::Buffer buffer(c.bytes);
		EXPECT_THROW(rm->Unserialize(buffer), std::runtime_error) << c.what;
		EXPECT_EQ(rm->GetResourceIds(), (std::vector<std::string>{ "KEPT" })) << c.what;
		EXPECT_TRUE(w.Fetch().empty()) << c.what;
	}
}

TEST_F(ResourceManagerTest, ScriptDefinitions) {
	// One script covers accepted forms: an unknown key such as extra is ignored, negative
	// coordinates are taken, and the rectangle list may have no entries. Note that define takes a
	// list of rectangles while define_no_resource takes the four numbers directly.
	const auto outcome = Run(
		"rm.define('NUTRIENTS', { name: 'Nutrients', extra: 1, render: { type: 'sprites', file: 'newicons.pcx',"
		" coords: [ [0, 1, 2, 3], [-4, 5, 6, 7] ] } });"
		"rm.define('', { name: '', render: { type: 'sprites', file: 'f', coords: [] } });"
		"rm.define_no_resource({ render: { type: 'sprites', file: 'newicons.pcx', coords: [2, 175, 22, 194] } });"
		"rm.undefine('');");
	// Stops here when the script failed, because the lookups below need its definitions.
	ASSERT_EQ(outcome.reason, "");
	EXPECT_EQ(rm->GetResourceIds(), (std::vector<std::string>{ "NUTRIENTS" }));
	const Resource* nutrients = rm->GetResources().at("NUTRIENTS");
	EXPECT_EQ(nutrients->name, "Nutrients");
	EXPECT_EQ(nutrients->render.file, "newicons.pcx");
	ASSERT_EQ(nutrients->render.coords.size(), 2u);
	EXPECT_EQ(nutrients->render.coords[1].x1, -4);
	EXPECT_EQ(nutrients->render.coords[1].y2, 7);
	EXPECT_EQ(rm->GetNoResource().coords.at(0).x2, 22);
	// The second definition is gone by now, yet both its definition and its removal were queued,
	// so there are four requests.
	EXPECT_EQ(Kinds(w.Fetch()),
		(std::vector<int>{ FrontendRequest::FR_RESOURCE_DEFINE, FrontendRequest::FR_RESOURCE_DEFINE,
			FrontendRequest::FR_NO_RESOURCE_DEFINE, FrontendRequest::FR_RESOURCE_UNDEFINE }));

	EXPECT_EQ(Run("rm.undefine_no_resource();").reason, "");
	EXPECT_FALSE(rm->IsNoResourceDefined());
}

TEST_F(ResourceManagerTest, ScriptErrors) {
	// The table needs this state: A for the duplicate case, and a defined no-resource for the
	// "already defined" case. No script in the table may change it.
	rm->DefineResource(Make("A"));
	rm->DefineNoResource(NoResource());
	w.Fetch();
	const std::string game_error = "OSKGameError";
	const std::string invalid = "OSKInvalidCall";
	// Puts the pieces into script source unchecked, so a definition may be any script expression.
	const auto def = [](const std::string& id, const std::string& definition) {
		return "rm.define('" + id + "', " + definition + ");";
	};
	const auto render = [](const std::string& type, const std::string& coords) {
		return "{ name: 'N', render: { type: '" + type + "', file: 'f', coords: " + coords + " } }";
	};
	struct case_t {
		std::string source;
		std::string error_class;
		std::string reason;
	};
	// The rows fix the order of the checks as well as the texts. A second A with the type 'sprite'
	// reports the duplicate, while X with the same type reports the type. Numbers are not
	// converted either: 4.5 is refused like the text '4'.
	const case_t cases[] = {
		{ "rm.define();", invalid, "Expected 2 arguments, found 0" },
		{ "rm.define(1, {});", invalid, "Argument 0 is expected to be String, found: Int" },
		{ "rm.define('X', 'Y');", invalid, "Argument 1 is expected to be Object, found: String" },
		// The name is looked at before the duplicate and the type.
		{ def("A", "{ render: { type: 'sprite' } }"), invalid, "Property 'name' is expected but not found" },
		{ def("X", "{ name: 5 }"), invalid, "Property 'name' is expected to be String, found: Int" },
		{ def("X", "{ name: 'N' }"), invalid, "Property 'render' is expected but not found" },
		{ def("X", "{ name: 'N', render: { file: 'f' } }"), invalid, "Property 'type' is expected but not found" },
		{ def("A", render("sprite", "[]")), game_error, "Resource 'A' already exists" },
		{ def("X", render("sprite", "[]")), game_error, "Unsupported resource type: sprite" },
		{ def("X", "{ name: 'N', render: { type: 'sprites', coords: [] } }"), invalid,
			"Property 'file' is expected but not found" },
		{ def("X", "{ name: 'N', render: { type: 'sprites', file: 'f', coords: {} } }"), invalid,
			"Property 'coords' is expected to be Array, found: Object" },
		{ def("X", render("sprites", "[1, 2, 3, 4]")), game_error, "Resource coords must be array." },
		{ def("X", render("sprites", "[[1, 2, 3]]")), game_error,
			"Resource coords arrays must contain exactly 4 elements (x1, y1, x2, y2)." },
		{ def("X", render("sprites", "[[1, 2, 3, 4], [1, 2, 3, '4']]")), game_error,
			"Resource coords array elements must be of type Int." },
		{ def("X", render("sprites", "[[1, 2, 3, 4.5]]")), game_error,
			"Resource coords array elements must be of type Int." },
		{ "rm.undefine('B');", game_error, "Resource \"B\" does not exist" },
		{ "rm.undefine();", invalid, "Expected 1 arguments, found 0" },
		{ "rm.define_no_resource({ render: { type: 'sprites', file: 'f', coords: [1, 2, 3, 4] } });",
			game_error, "No-resource already defined" },
		{ "rm.undefine_no_resource(1);", invalid, "Expected 0 arguments, found 1" },
	};
	for (const auto& c : cases) {
		const auto outcome = Run(c.source);
		EXPECT_EQ(outcome.error_class, c.error_class) << c.source;
		EXPECT_EQ(outcome.reason, c.reason) << c.source;
	}
	// None of the refused definitions may leave a trace, not even the one whose first rectangle
	// was valid and whose second was not.
	EXPECT_EQ(rm->GetResourceIds(), (std::vector<std::string>{ "A" }));
	EXPECT_TRUE(w.Fetch().empty());

	// The remaining cases need the no-resource entry to be absent, both for the failing removal
	// and so that a definition gets as far as its own checks.
	ASSERT_EQ(Run("rm.undefine_no_resource();").reason, "");
	// A nested [[2, 175, 22, 194]] fails here with the message about four elements, because the
	// outer array has just one.
	const case_t no_resource_cases[] = {
		{ "rm.undefine_no_resource();", game_error, "No-resource is not defined" },
		{ "rm.define_no_resource({ render: { type: 'sprites', file: 'f', coords: [[2, 175, 22, 194]] } });",
			game_error, "Resource coords arrays must contain exactly 4 elements (x1, y1, x2, y2)." },
		{ "rm.define_no_resource({ render: { type: 'x', file: 'f', coords: [1, 2, 3, 4] } });", game_error,
			"Unsupported resource type: x" },
		{ "rm.define_no_resource({});", invalid, "Property 'render' is expected but not found" },
	};
	for (const auto& c : no_resource_cases) {
		const auto outcome = Run(c.source);
		EXPECT_EQ(outcome.error_class, c.error_class) << c.source;
		EXPECT_EQ(outcome.reason, c.reason) << c.source;
	}
	EXPECT_FALSE(rm->IsNoResourceDefined());
}

TEST_F(ResourceManagerTest, ChangesNeedAnEvent) {
	// Several of these calls also have wrong arguments. They still report the read-only state, so
	// write access is checked before the arguments are looked at.
	for (const char* source : { "rm.define();", "rm.define('X', { name: 'X' });", "rm.undefine('A');",
			 "rm.define_no_resource(1, 2);", "rm.undefine_no_resource();" }) {
		const auto outcome = RunReadOnly(source);
		EXPECT_EQ(outcome.error_class, "OSKGameError") << source;
		EXPECT_EQ(outcome.reason, "Game state is read-only. Try using events?") << source;
	}
	EXPECT_TRUE(rm->GetResourceIds().empty());
	EXPECT_TRUE(w.Fetch().empty());
}

TEST_F(ResourceManagerTest, HandlersAndTrigger) {
	// The first trigger runs both handlers in order: seen becomes 'ab', n becomes 7, and the
	// result is 2, from the last handler. An event without handlers gives false. After the first
	// handler is taken off, the next trigger adds one 'b' and leaves n at 7. Calling off without a
	// callback removes the remaining handlers, so the last trigger gives false again.
	const auto outcome = RunReadOnly(
		"let seen = '';"
		"let n = 0;"
		"const first = rm.on('ping', (e) => { seen += 'a'; n = e.n; return 1; });"
		"rm.on('ping', (e) => { seen += 'b'; return 2; });"
		"const r1 = rm.trigger('ping', { n: 7 });"
		"const none = rm.trigger('nothing');"
		"rm.off('ping', first);"
		"rm.trigger('ping', { n: 0 });"
		"rm.off('ping');"
		"const gone = rm.trigger('ping');"
		"return [ r1, n, none, gone, seen ];");
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ 2, 7, false, false, abb ]");
	// A handler is registered first, so the refusal is about the callback 5 and not about an event
	// without handlers.
	EXPECT_EQ(RunReadOnly("rm.on('ping', () => { return 1; }); rm.off('ping', 5);").reason, "Callback [ping/5] not found");
	EXPECT_EQ(RunReadOnly("rm.trigger('ping', 1);").reason, "Argument 1 is expected to be Object, found: Int");
}

TEST_F(ResourceManagerTest, ScriptObject) {
	// Uses Execute and not Try, because the object itself is needed and not its text. The cast
	// holds only as long as the script returns rm.
	const auto* object = static_cast<osk::value::Object*>(w.Execute("return rm;", { { "rm", rm } }));
	EXPECT_EQ(object->GetObjectClass(), "ResourceManager");
	// Seven methods: define and undefine, the two for the no-resource entry, and on, off and
	// trigger.
	EXPECT_EQ(object->GetProperties().size(), 7u);
	// Unwrap must lead back to the very same native manager, not to a copy of it.
	EXPECT_EQ(ResourceManager::Unwrap(const_cast<osk::value::Object*>(object)), rm);
	EXPECT_EQ(RunReadOnly("rm.define = 1;").reason, "Property is read-only");
	// Only the beginning is compared, since the part after the # is not fixed by this test.
	EXPECT_NE(rm->GetFullName().find("Object::ResourceManager::#"), std::string::npos);
}

}  // namespace
