// Object tables built from keys chosen to collide under an unseeded word mix
// (h = (h ^ word) * odd; h ^= h >> 32, word by word), beside ordinary keys of
// the same length: the object a peer sends in an event (read from a buffer)
// and one a script grows key by key, then every key looked up once. The two
// should cost about the same; with an unseeded mix the colliding ones fall
// into one probe cluster and cost grows with the square of the keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScriptSpace.h"
#include "gc/Space.h"
#include "osk/Val.h"
#include "osk/Value.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "types/Buffer.h"

namespace {

using osk::Value;
namespace value = osk::value;

constexpr size_t KEY_PAIRS = 16;

// Key i of 2^KEY_PAIRS: each pair of eight-byte words in one of two forms. The
// forms differ in the top bit of the first word, which a multiplication by
// an odd number carries through unchanged, and in the two bits that the mix
// then flips in the second word, which cancels them.
std::string CollidingKey(size_t i) {
	std::string key;
	for (size_t j = 0; j < KEY_PAIRS; j++) {
		std::string words = "abcdefghijklmnop";
		if (i >> j & 1) {
			words[7] ^= '\x80';
			words[11] ^= '\x80';
			words[15] ^= '\x80';
		}
		key += words;
	}
	return key + "end";
}

// The same length, told apart by a counter.
std::string OrdinaryKey(size_t i) {
	std::string key = CollidingKey(0);
	const std::string counter = std::to_string(i);
	key.replace(key.size() - 3 - counter.size(), counter.size(), counter);
	return key;
}

// In byte order, as a peer's object brings them, each text made in that
// order: both sets are then read from memory alike, one after the other.
std::vector<std::string> KeySet(bool colliding, size_t count) {
	std::vector<std::string> made;
	for (size_t i = 0; i < count; i++) {
		made.push_back(colliding ? CollidingKey(i) : OrdinaryKey(i));
	}
	std::sort(made.begin(), made.end());
	return std::vector<std::string>(made.begin(), made.end());
}

struct TableWorld : bench::ScriptSpace {
	// Runs f inside an accumulation and frees what it made, untimed.
	template <typename F>
	void Once(benchmark::State& state, F&& f) {
		space->Accumulate(nullptr, f);
		state.PauseTiming();
		while (space->Collect()) {
		}
		state.ResumeTiming();
	}
};

void FindEach(const value::Object* object, const std::vector<std::string>& keys) {
	for (const auto& key : keys) {
		benchmark::DoNotOptimize(object->Property(key));
	}
}

// A peer's object, as an event's data brings it.
void BM_Peer(benchmark::State& state, bool colliding) {
	TableWorld w;
	const auto keys = KeySet(colliding, static_cast<size_t>(state.range(0)));
	std::string bytes;
	w.space->Accumulate(nullptr, [&]() {
		value::Object::properties_t properties;
		for (size_t i = 0; i < keys.size(); i++) {
			properties[keys[i]] = new value::Int(w.space, static_cast<int64_t>(i));
		}
		types::Buffer buf;
		Value::Serialize(&buf, new value::Object(w.space, w.global, osk::si_t(), w.ep, properties));
		bytes = buf.ToString();
	});
	for (auto _ : state) {
		w.Once(state, [&]() {
			types::Buffer buf(bytes);
			Value* read = Value::Unserialize(w.space, w.global, osk::si_t(), w.ep, &buf, nullptr);
			FindEach(static_cast<value::Object*>(read), keys);
		});
	}
	state.counters["keys"] = static_cast<double>(keys.size());
}

// A script's object, one key written after the other.
void BM_Grown(benchmark::State& state, bool colliding) {
	TableWorld w;
	const auto keys = KeySet(colliding, static_cast<size_t>(state.range(0)));
	for (auto _ : state) {
		w.Once(state, [&]() {
			auto* object = new value::Object(w.space, w.global, osk::si_t(), w.ep, {});
			for (size_t i = 0; i < keys.size(); i++) {
				object->Set(keys[i], osk::Val::Int(static_cast<int64_t>(i)), w.space, w.global, osk::si_t(), w.ep);
			}
			FindEach(object, keys);
		});
	}
	state.counters["keys"] = static_cast<double>(keys.size());
}

BENCHMARK_CAPTURE(BM_Peer, colliding, true)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, ordinary, false)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Grown, colliding, true)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Grown, ordinary, false)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
