// Writing and reading the script values an event carries: a record of a few
// scalars, a nested array and a plain object, and a long array of Ints. The
// counter "bytes" is the size of one written value; reading makes the values
// and the objects' contexts, which each iteration's collection frees.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ScriptSpace.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Value.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "types/Buffer.h"

namespace {

using osk::Value;
namespace value = osk::value;

typedef bench::ScriptSpace SerializerWorld;

Value* Record(SerializerWorld& w) {
	gc::Space* s = w.space;
	value::Object::properties_t position = { { "x", new value::Int(s, 12) }, { "y", new value::Int(s, 34) } };
	value::Object::properties_t properties = {
		{ "name", new value::String(s, "set_base_production") },
		{ "base", new value::Int(s, 3) },
		{ "queue", new value::Array(s, { new value::String(s, "Scout"), new value::String(s, "Former") }) },
		{ "rush", new value::Bool(s, false) },
		{ "cost", new value::Float(s, 12.5f) },
		{ "at", new value::Object(s, w.global, osk::si_t(), w.ep, position) },
	};
	return new value::Object(s, w.global, osk::si_t(), w.ep, properties);
}

Value* Ints(SerializerWorld& w) {
	std::vector<Value*> elements;
	for (int64_t i = 0; i < 1000; i++) {
		elements.push_back(new value::Int(w.space, i));
	}
	return new value::Array(w.space, std::move(elements));
}

template <Value* (*Make)(SerializerWorld&)>
void BM_Write(benchmark::State& state) {
	SerializerWorld w;
	w.space->Accumulate(nullptr, [&]() {
		const Value* v = Make(w);
		size_t bytes = 0;
		for (auto _ : state) {
			types::Buffer buf;
			Value::Serialize(&buf, v);
			bytes = buf.GetLength();
			benchmark::DoNotOptimize(buf.GetLength());
		}
		state.counters["bytes"] = static_cast<double>(bytes);
	});
}

template <Value* (*Make)(SerializerWorld&)>
void BM_Read(benchmark::State& state) {
	SerializerWorld w;
	std::string bytes;
	w.space->Accumulate(nullptr, [&]() {
		types::Buffer buf;
		Value::Serialize(&buf, Make(w));
		bytes = buf.ToString();
	});
	for (auto _ : state) {
		w.space->Accumulate(nullptr, [&]() {
			types::Buffer buf(bytes);
			benchmark::DoNotOptimize(Value::Unserialize(w.space, w.global, osk::si_t(), w.ep, &buf, nullptr));
		});
		state.PauseTiming();
		while (w.space->Collect()) {
		}
		state.ResumeTiming();
	}
	state.counters["bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK_TEMPLATE(BM_Write, Record);
BENCHMARK_TEMPLATE(BM_Write, Ints);
BENCHMARK_TEMPLATE(BM_Read, Record);
BENCHMARK_TEMPLATE(BM_Read, Ints);

}  // namespace
