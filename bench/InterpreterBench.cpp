#include <benchmark/benchmark.h>

#include <duktape.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/builtins/Builtins.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"

// The same programs in both languages, each sized so that Duktape takes
// about 0.3 s for one run. After the timings the program prints ours over
// Duktape's per program and their geometric mean, the peak memory of one run
// of each of ours (in a child process of its own) beside what the program
// keeps alive, and how array iteration and building a text grow with their
// size.

namespace {

struct Program {
	const char* name;
	std::string osk;
	std::string js;
	// The data the program keeps alive at its peak, counted as a compact
	// representation needs it: 8 bytes per number, array slot or captured
	// value, a string's bytes.
	double kept_bytes;
};

std::string N(long n) {
	return std::to_string(n);
}

// n keys of one width put into an object and taken out again in their byte
// order, then in a scrambled one; what is left is nothing.
std::string FillEmptyProgram(long n) {
	const std::string key = "#to_string(" + N(n) + " + ";
	return "let o = {}; for (let a = 0; a < " + N(n) + "; a++) { o[" + key + "a)] = a; } for (let b = 0; b < " + N(n) +
		   "; b++) { o[" + key + "b)] = undefined; } for (let c = 0; c < " + N(n) + "; c++) { o[" + key + "c * 7919 % " +
		   N(n) + ")] = c; } for (let d = 0; d < " + N(n) + "; d++) { o[" + key + "d * 104729 % " + N(n) +
		   ")] = undefined; } return #sizeof(#keys(o));";
}

std::string FillEmptyJs(long n) {
	const std::string key = "String(" + N(n) + " + ";
	return "(function () { var o = {}; for (var i = 0; i < " + N(n) + "; i++) { o[" + key + "i)] = i; } "
		   "for (var i = 0; i < " + N(n) + "; i++) { delete o[" + key + "i)]; } for (var i = 0; i < " + N(n) +
		   "; i++) { o[" + key + "i * 7919 % " + N(n) + ")] = i; } for (var i = 0; i < " + N(n) + "; i++) { delete o[" +
		   key + "i * 104729 % " + N(n) + ")]; } return Object.keys(o).length; })()";
}

const std::vector<Program>& Programs() {
	static const std::vector<Program> programs = {
		{ "calls",
		  "let fib = (n) => { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }; return fib(29);",
		  "(function () { function fib(n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); } "
		  "return fib(29); })()",
		  0 },
		{ "loop", "let s = 0; for (let i = 0; i < " + N(6000000) + "; i++) { s += i % 7; } return s;",
		  "(function () { var s = 0; for (var i = 0; i < " + N(6000000) + "; i++) { s += i % 7; } return s; })()",
		  0 },
		{ "strings",
		  "let t = ''; for (let j = 0; j < " + N(28000) +
			  "; j++) { let s = ''; for (let i = 0; i < 40; i++) { s += 'ab'; } t = s; } return t;",
		  "(function () { var t = ''; for (var j = 0; j < " + N(28000) +
			  "; j++) { var s = ''; for (var i = 0; i < 40; i++) { s += 'ab'; } t = s; } return t; })()",
		  160 },
		{ "objects",
		  "let o = { a: 0, b: 1, c: 2 }; for (let i = 0; i < " + N(1000000) +
			  "; i++) { o.a = o.b + o.c; o.b = o.a % 13; o.c = o.c + 1; } return o.a;",
		  "(function () { var o = { a: 0, b: 1, c: 2 }; for (var i = 0; i < " + N(1000000) +
			  "; i++) { o.a = o.b + o.c; o.b = o.a % 13; o.c = o.c + 1; } return o.a; })()",
		  24 },
		{ "closures",
		  "let make = (k) => { return (x) => { return x + k; }; }; let s = 0; for (let i = 0; i < " + N(200000) +
			  "; i++) { let f = make(i); s = s + f(1); } return s;",
		  "(function () { var make = function (k) { return function (x) { return x + k; }; }; var s = 0; "
		  "for (var i = 0; i < " +
			  N(200000) + "; i++) { var f = make(i); s = s + f(1); } return s; })()",
		  0 },
		{ "arrays",
		  "let a = []; for (let i = 0; i < " + N(1000000) +
			  "; i++) { a :+ i; } let s = 0; for (v of a) { s += v; } return s;",
		  "(function () { var a = []; for (var i = 0; i < " + N(1000000) +
			  "; i++) { a.push(i); } var s = 0; for (var k = 0; k < a.length; k++) { s += a[k]; } return s; })()",
		  8e6 },
		// A text of 20,000 pieces made by appending, then split at its commas.
		{ "append_split",
		  "let n = 0; for (let r = 0; r < " + N(16) +
			  "; r++) { let s = ''; for (let i = 0; i < 20000; i++) { s += 'ab,'; } let parts = #split(s, ','); "
			  "n += #sizeof(parts); } return n;",
		  "(function () { var n = 0; for (var r = 0; r < " + N(16) +
			  "; r++) { var s = ''; for (var i = 0; i < 20000; i++) { s += 'ab,'; } var parts = s.split(','); "
			  "n += parts.length; } return n; })()",
		  60000 + 20000 * (2 + 8) },
		// 50,000 closures kept in an array, each over a value of its own, all
		// called again and again.
		{ "kept_closures",
		  "let make = (k) => { return (x) => { return x + k; }; }; let fs = []; for (let i = 0; i < 50000; i++) "
		  "{ fs :+ make(i); } let s = 0; for (let r = 0; r < " +
			  N(10) + "; r++) { for (f of fs) { s += f(r); } } return s;",
		  "(function () { var make = function (k) { return function (x) { return x + k; }; }; var fs = []; "
		  "for (var i = 0; i < 50000; i++) { fs.push(make(i)); } var s = 0; for (var r = 0; r < " +
			  N(10) + "; r++) { for (var j = 0; j < fs.length; j++) { s += fs[j](r); } } return s; })()",
		  50000 * (8 + 8) },
		// A document built line by line, each line from small pieces: every
		// append adds a few bytes to a text that keeps growing. Duktape copies
		// the whole text on each append, which bounds the size.
		{ "build_text",
		  "let s = ''; for (let i = 0; i < " + N(2000) +
			  "; i++) { let line = ''; for (let j = 0; j < 100; j++) { line += 'ab' + #to_string(j % 10) + ','; } "
			  "s += line + '\\n'; } return (s)[0::8];",
		  "(function () { var s = ''; for (var i = 0; i < " + N(2000) +
			  "; i++) { var line = ''; for (var j = 0; j < 100; j++) { line += 'ab' + String(j % 10) + ','; } "
			  "s += line + '\\n'; } return s.substring(0, 8); })()",
		  2000 * 401 },
		// A long run that makes large texts and arrays and keeps the last
		// few: what it keeps, not what it made, must bound its memory.
		{ "accumulation",
		  "let kept = []; let total = 0; for (let r = 0; r < " + N(70) +
			  "; r++) { let s = ''; for (let i = 0; i < 4000; i++) { s += 'xyz,'; } s = s + s; let a = []; "
			  "for (let j = 0; j < 4000; j++) { a :+ j * r; } let b = a + a; kept :+ [ s, b, #split(s, ',') ]; "
			  "if (#sizeof(kept) > 4) { kept :- 0; } total += #sizeof(b); } return total;",
		  "(function () { var kept = []; var total = 0; for (var r = 0; r < " + N(70) +
			  "; r++) { var s = ''; for (var i = 0; i < 4000; i++) { s += 'xyz,'; } s = s + s; var a = []; "
			  "for (var i = 0; i < 4000; i++) { a.push(i * r); } var b = a.concat(a); kept.push([ s, b, "
			  "s.split(',') ]); if (kept.length > 4) { kept.splice(0, 1); } total += b.length; } return total; })()",
		  5 * (32000 + 8000 * 8 + 8000 * (3 + 8)) },
		// Reads and writes of array elements by index.
		{ "sort",
		  "let a = []; let x = 17; for (let i = 0; i < 4000; i++) { x = (x * 1103 + 12345) % 65536; a :+ x; } "
		  "for (let k = 1; k < #sizeof(a); k++) { let v = a[k]; let j = k - 1; while (j >= 0 && a[j] > v) "
		  "{ a[j + 1] = a[j]; j--; } a[j + 1] = v; } return a[0];",
		  "(function () { var a = []; var x = 17; for (var i = 0; i < 4000; i++) { x = (x * 1103 + 12345) % "
		  "65536; a.push(x); } for (var k = 1; k < a.length; k++) { var v = a[k]; var j = k - 1; while (j >= 0 "
		  "&& a[j] > v) { a[j + 1] = a[j]; j--; } a[j + 1] = v; } return a[0]; })()",
		  4000 * 8 },
		{ "floats",
		  "let s = 0.0; let x = 0.5; for (let i = 0; i < " + N(10000000) +
			  "; i++) { x = x * 3.7 * (1.0 - x); s = s + x; } return s;",
		  "(function () { var s = 0.0; var x = 0.5; for (var i = 0; i < " + N(10000000) +
			  "; i++) { x = x * 3.7 * (1.0 - x); s = s + x; } return s; })()",
		  0 },
		// An array of floats, each element read and written by index.
		{ "float_arrays",
		  "let a = []; for (let i = 0; i < 10000; i++) { a :+ 0.5; } let s = 0.0; for (let r = 0; r < " + N(420) +
			  "; r++) { for (let j = 0; j < 10000; j++) { a[j] = a[j] * 0.99 + 0.01; } s = s + a[r]; } return s;",
		  "(function () { var a = []; for (var i = 0; i < 10000; i++) { a.push(0.5); } var s = 0.0; "
		  "for (var r = 0; r < " +
			  N(420) + "; r++) { for (var j = 0; j < 10000; j++) { a[j] = a[j] * 0.99 + 0.01; } s = s + a[r]; } "
			  "return s; })()",
		  10000 * 8 },
		// Methods of an object literal that change it through this.
		{ "methods",
		  "let counter = { total: 0, add: (x) => { this.total = this.total + x; return this.total; } }; let s = 0; "
		  "for (let i = 0; i < " +
			  N(900000) + "; i++) { s = counter.add(i % 10); } return s;",
		  "(function () { var counter = { total: 0, add: function (x) { this.total = this.total + x; return "
		  "this.total; } }; var s = 0; for (var i = 0; i < " +
			  N(900000) + "; i++) { s = counter.add(i % 10); } return s; })()",
		  8 },
		// Handlers kept in an object, each call choosing one by a name read
		// from an array.
		{ "handlers",
		  "let handlers = { add: (a, b) => { return a + b; }, sub: (a, b) => { return a - b; }, "
		  "scale: (a, b) => { return a * 3 % 1000003; }, mix: (a, b) => { return (a + b * 7) % 1000003; }, "
		  "keep: (a, b) => { return a; } }; let names = ['add', 'scale', 'sub', 'mix', 'keep', 'add', 'mix']; "
		  "let s = 1; for (let i = 0; i < " +
			  N(1000000) + "; i++) { s = handlers[names[i % 7]](s, i) % 1000003; } return s;",
		  "(function () { var handlers = { add: function (a, b) { return a + b; }, sub: function (a, b) { return a - "
		  "b; }, scale: function (a, b) { return a * 3 % 1000003; }, mix: function (a, b) { return (a + b * 7) % "
		  "1000003; }, keep: function (a, b) { return a; } }; var names = ['add', 'scale', 'sub', 'mix', 'keep', "
		  "'add', 'mix']; var s = 1; for (var i = 0; i < " +
			  N(1000000) + "; i++) { s = handlers[names[i % 7]](s, i) % 1000003; } return s; })()",
		  8 * 8 },
		// Lines of text formatted from five numbers each, kept in an array,
		// then each split into its words.
		{ "format_split",
		  "let lines = []; for (let i = 0; i < " + N(40000) +
			  "; i++) { lines :+ 'unit ' + #to_string(i) + ' at ' + #to_string(i % 90) + ',' + "
			  "#to_string(i % 180) + ' hp ' + #to_string(i % 10) + ' moves ' + #to_string(i % 3); } let words = 0; "
			  "let threes = 0; for (l of lines) { let w = #split(l, ' '); words += #sizeof(w); "
			  "if (w[5] == '3') { threes++; } } return words + threes;",
		  "(function () { var lines = []; for (var i = 0; i < " + N(40000) +
			  "; i++) { lines.push('unit ' + String(i) + ' at ' + String(i % 90) + ',' + String(i % 180) + ' hp ' + "
			  "String(i % 10) + ' moves ' + String(i % 3)); } var words = 0; var threes = 0; for (var k = 0; k < "
			  "lines.length; k++) { var w = lines[k].split(' '); words += w.length; if (w[5] === '3') { threes++; } "
			  "} return words + threes; })()",
		  40000.0 * (36 + 8) },
		// A quicksort written in the script, over 100,000 integers.
		{ "quicksort",
		  "let a = []; let x = 12345; for (let i = 0; i < " + N(100000) +
			  "; i++) { x = (x * 69069 + 1) % 1000003; a :+ x; } let qs = (a, lo, hi) => { "
			  "if (lo >= hi) { return; } let p = a[(lo + hi) / 2]; let i = lo; let j = hi; while (i <= j) { "
			  "while (a[i] < p) { i++; } while (a[j] > p) { j--; } if (i <= j) { let t = a[i]; a[i] = a[j]; "
			  "a[j] = t; i++; j--; } } qs(a, lo, j); qs(a, i, hi); }; qs(a, 0, #sizeof(a) - 1); let ok = 0; "
			  "for (let k = 1; k < #sizeof(a); k++) { if (a[k - 1] <= a[k]) { ok++; } } return ok;",
		  "(function () { var a = []; var x = 12345; for (var i = 0; i < " + N(100000) +
			  "; i++) { x = (x * 69069 + 1) % 1000003; a.push(x); } function qs(a, lo, hi) { "
			  "if (lo >= hi) { return; } var p = a[Math.floor((lo + hi) / 2)]; var i = lo; var j = hi; "
			  "while (i <= j) { while (a[i] < p) { i++; } while (a[j] > p) { j--; } if (i <= j) { var t = a[i]; "
			  "a[i] = a[j]; a[j] = t; i++; j--; } } qs(a, lo, j); qs(a, i, hi); } qs(a, 0, a.length - 1); "
			  "var ok = 0; for (var k = 1; k < a.length; k++) { if (a[k - 1] <= a[k]) { ok++; } } return ok; })()",
		  100000 * 8 },
		// A text built by putting 20,000 pieces in front of it.
		{ "prepend",
		  "let t = ''; for (let r = 0; r < " + N(15) +
			  "; r++) { let s = ''; for (let i = 0; i < 20000; i++) { s = #to_string(i % 10) + ',' + s; } "
			  "t = (s)[0::8]; } return t;",
		  "(function () { var t = ''; for (var r = 0; r < " + N(15) +
			  "; r++) { var s = ''; for (var i = 0; i < 20000; i++) { s = String(i % 10) + ',' + s; } "
			  "t = s.substring(0, 8); } return t; })()",
		  40000 },
		// Text functions: numbers written out, joined, cased, trimmed and split.
		{ "text_functions",
		  "let n = 0; for (let i = 0; i < " + N(72000) +
			  "; i++) { let s = #uppercase(' ab,' + #to_string(i) + ',cd '); let parts = #split(#trim(s), ','); "
			  "n += #sizeof(parts); if (#lowercase(parts[0]) == 'ab') { n += 1; } } return n;",
		  "(function () { var n = 0; for (var i = 0; i < " + N(72000) +
			  "; i++) { var s = (' ab,' + String(i) + ',cd ').toUpperCase(); var parts = s.trim().split(','); "
			  "n += parts.length; if (parts[0].toLowerCase() == 'ab') { n += 1; } } return n; })()",
		  0 },
		// Objects made with objects inside, their inner properties read and
		// written through two levels.
		{ "nested_objects",
		  "let total = 0; for (let i = 0; i < " + N(220000) +
			  "; i++) { let p = { pos: { x: i, y: i + 1 }, hp: 10 }; p.pos.x = p.pos.x + p.hp; "
			  "total += p.pos.x + p.pos.y; } return total;",
		  "(function () { var total = 0; for (var i = 0; i < " + N(220000) +
			  "; i++) { var p = { pos: { x: i, y: i + 1 }, hp: 10 }; p.pos.x = p.pos.x + p.hp; "
			  "total += p.pos.x + p.pos.y; } return total; })()",
		  0 },
		// Many small objects kept in an array and read again.
		{ "objects_kept",
		  "let a = []; for (let i = 0; i < " + N(200000) +
			  "; i++) { a :+ { id: i, name: 'u', hp: i % 10 }; } let s = 0; for (let r = 0; r < 4; r++) { "
			  "for (o of a) { s += o.hp; } } return s;",
		  "(function () { var a = []; for (var i = 0; i < " + N(200000) +
			  "; i++) { a.push({ id: i, name: 'u', hp: i % 10 }); } var s = 0; for (var r = 0; r < 4; r++) { "
			  "for (var k = 0; k < a.length; k++) { s += a[k].hp; } } return s; })()",
		  200000.0 * (3 * 8 + 1 + 8) },
		// A binary tree of objects built and walked by recursion. The
		// children are assigned, as an object literal keeps a copy of each
		// object written into it (and each copy its original): assigned,
		// both languages share them.
		{ "binary_trees",
		  "let make = (d) => { let t = { l: null, r: null }; if (d > 0) { t.l = make(d - 1); t.r = make(d - 1); } "
		  "return t; }; let check = (t) => { if (t.l == null) { return 1; } return 1 + check(t.l) + check(t.r); }; "
		  "let s = 0; for (let i = 0; i < " +
			  N(7) + "; i++) { s += check(make(14)); } return s;",
		  "(function () { var make = function (d) { var t = { l: null, r: null }; if (d > 0) { t.l = make(d - 1); "
		  "t.r = make(d - 1); } return t; }; var check = function (t) { if (t.l == null) { return 1; } return 1 + "
		  "check(t.l) + check(t.r); }; var s = 0; for (var i = 0; i < " +
			  N(7) + "; i++) { s += check(make(14)); } return s; })()",
		  32767.0 * 2 * 8 },
		// The same kind of tree with each node written as one literal of its
		// value and its two subtrees, which no one else holds: the literal
		// takes them as they are.
		{ "literal_trees",
		  "let build = (d) => { if (d == 0) { return { v: 0, l: null, r: null }; } return { v: d, l: build(d - 1), "
		  "r: build(d - 1) }; }; let check = (t) => { if (t.l == null) { return t.v + 1; } return t.v + check(t.l) + "
		  "check(t.r); }; let s = 0; for (let i = 0; i < " +
			  N(2) + "; i++) { s += check(build(16)); } return s;",
		  "(function () { var build = function (d) { if (d == 0) { return { v: 0, l: null, r: null }; } return { v: d, "
		  "l: build(d - 1), r: build(d - 1) }; }; var check = function (t) { if (t.l == null) { return t.v + 1; } "
		  "return t.v + check(t.l) + check(t.r); }; var s = 0; for (var i = 0; i < " +
			  N(2) + "; i++) { s += check(build(16)); } return s; })()",
		  131071.0 * 3 * 8 },
		// A binary tree of arrays built and walked by recursion.
		{ "recursive_arrays",
		  "let build = (d) => { if (d == 0) { return [1]; } return [build(d - 1), build(d - 1)]; }; "
		  "let count = (t) => { if (#sizeof(t) == 1) { return 1; } return count(t[0]) + count(t[1]); }; "
		  "let n = 0; for (let r = 0; r < " +
			  N(12) + "; r++) { n += count(build(14)); } return n;",
		  "(function () { function build(d) { if (d == 0) { return [1]; } return [build(d - 1), build(d - 1)]; } "
		  "function count(t) { if (t.length == 1) { return 1; } return count(t[0]) + count(t[1]); } "
		  "var n = 0; for (var r = 0; r < " +
			  N(12) + "; r++) { n += count(build(14)); } return n; })()",
		  (1 << 15) * 3 * 8 },
		// Errors thrown and caught in a loop body.
		{ "try_catch",
		  "let s = 0; for (let i = 0; i < " + N(600000) +
			  "; i++) { try { if (i % 4 == 0) { throw Odd('x'); } s += 1; } catch { : (e) => { s += 2; } } } "
			  "return s;",
		  "(function () { var s = 0; for (var i = 0; i < " + N(600000) +
			  "; i++) { try { if (i % 4 == 0) { throw new Error('x'); } s += 1; } catch (e) { s += 2; } } "
			  "return s; })()",
		  0 },
		// Errors thrown by a function and caught by its caller, in a loop.
		{ "caught_from_call",
		  "let check = (i) => { if (i % 4 == 0) { throw Odd('x'); } return 1; }; let s = 0; for (let i = 0; i < " +
			  N(500000) + "; i++) { try { s += check(i); } catch { : (e) => { s += 2; } } } return s;",
		  "(function () { function check(i) { if (i % 4 == 0) { throw new Error('x'); } return 1; } var s = 0; "
		  "for (var i = 0; i < " +
			  N(500000) + "; i++) { try { s += check(i); } catch (e) { s += 2; } } return s; })()",
		  0 },
		{ "caught_in_expression",
		  "let check = (i) => { if (i % 4 == 0) { throw Odd('x'); } return 1; }; let s = 0; for (let i = 0; i < " +
			  N(500000) + "; i++) { try { s = s + check(i) * 1; } catch { : (e) => { s += 2; } } } return s;",
		  "(function () { function check(i) { if (i % 4 == 0) { throw new Error('x'); } return 1; } var s = 0; "
		  "for (var i = 0; i < " +
			  N(500000) + "; i++) { try { s = s + check(i) * 1; } catch (e) { s += 2; } } return s; })()",
		  0 },
		// The keys of an object walked, each property read by its key.
		{ "for_in",
		  "let o = { a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8 }; let s = 0; for (let r = 0; r < " + N(60000) +
			  "; r++) { for (k in o) { s += o[k]; } } return s;",
		  "(function () { var o = { a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8 }; var s = 0; "
		  "for (var r = 0; r < " +
			  N(60000) + "; r++) { for (var k in o) { s += o[k]; } } return s; })()",
		  8 * 8 },
		// Conditions joined by && and ||, an else-if chain, in a while loop.
		{ "conditions",
		  "let s = 0; let i = 0; while (i < " + N(1500000) +
			  ") { if (i % 3 == 0 && i % 5 != 0) { s += 1; } else if (i % 7 == 0 || i > 1000000) { s += 2; } "
			  "else { s -= 1; } i++; } return s;",
		  "(function () { var s = 0; var i = 0; while (i < " + N(1500000) +
			  ") { if (i % 3 == 0 && i % 5 != 0) { s += 1; } else if (i % 7 == 0 || i > 1000000) { s += 2; } "
			  "else { s -= 1; } i++; } return s; })()",
		  0 },
		// A switch over an integer.
		{ "switch",
		  "let s = 0; for (let i = 0; i < " + N(2500000) +
			  "; i++) { switch (i % 4) { case 0: { s += 3; break; } case 1: { s -= 1; break; } case 2: { s += 2; "
			  "break; } default: { s += 1; } } } return s;",
		  "(function () { var s = 0; for (var i = 0; i < " + N(2500000) +
			  "; i++) { switch (i % 4) { case 0: { s += 3; break; } case 1: { s -= 1; break; } case 2: { s += 2; "
			  "break; } default: { s += 1; } } } return s; })()",
		  0 },
		// A grid of arrays in arrays, each cell read and written by two indices.
		{ "grid",
		  "let g = []; for (let y = 0; y < 100; y++) { let row = []; for (let x = 0; x < 100; x++) { row :+ x + y; } "
		  "g :+ row; } let s = 0; for (let r = 0; r < " +
			  N(200) + "; r++) { for (let y = 1; y < 100; y++) { for (let x = 1; x < 100; x++) { "
			  "g[y][x] = (g[y - 1][x] + g[y][x - 1]) % 1000; } } s += g[99][99]; } return s;",
		  "(function () { var g = []; for (var y = 0; y < 100; y++) { var row = []; for (var x = 0; x < 100; x++) "
		  "{ row.push(x + y); } g.push(row); } var s = 0; for (var r = 0; r < " +
			  N(200) + "; r++) { for (var y = 1; y < 100; y++) { for (var x = 1; x < 100; x++) { "
			  "g[y][x] = (g[y - 1][x] + g[y][x - 1]) % 1000; } } s += g[99][99]; } return s; })()",
		  100 * 100 * 8 },
		// Calls of a function of five arguments.
		{ "arguments",
		  "let f = (a, b, c, d, e) => { return a * b + c - d + e; }; let s = 0; for (let i = 0; i < " + N(1700000) +
			  "; i++) { s = f(i, 2, s % 100, 7, 1); } return s;",
		  "(function () { function f(a, b, c, d, e) { return a * b + c - d + e; } var s = 0; for (var i = 0; i < " +
			  N(1700000) + "; i++) { s = f(i, 2, s % 100, 7, 1); } return s; })()",
		  0 },
		// Properties of an object read and written by keys made from text.
		{ "keys",
		  "let o = {}; for (let i = 0; i < 50; i++) { o['k' + #to_string(i)] = i; } let s = 0; for (let r = 0; r < " +
			  N(25000) + "; r++) { for (let i = 0; i < 50; i += 5) { let k = 'k' + #to_string(i); "
			  "if (#is_defined(o[k])) { s += o[k]; o[k] = o[k] + 1; } } } return s;",
		  "(function () { var o = {}; for (var i = 0; i < 50; i++) { o['k' + String(i)] = i; } var s = 0; "
		  "for (var r = 0; r < " +
			  N(25000) + "; r++) { for (var i = 0; i < 50; i += 5) { var k = 'k' + String(i); "
			  "if (o[k] !== undefined) { s += o[k]; o[k] = o[k] + 1; } } } return s; })()",
		  50 * 8 },
		// Texts compared with literals in an else-if chain, in a function.
		{ "compare_texts",
		  "let run = () => { let names = ['alpha', 'beta', 'gamma', 'delta']; let s = 0; for (let i = 0; i < " +
			  N(2400000) +
			  "; i++) { let n = names[i % 4]; if (n == 'gamma') { s += 1; } else if (n != 'alpha') { s += 2; } } "
			  "return s; }; return run();",
		  "(function () { var names = ['alpha', 'beta', 'gamma', 'delta']; var s = 0; for (var i = 0; i < " +
			  N(2400000) +
			  "; i++) { var n = names[i % 4]; if (n == 'gamma') { s += 1; } else if (n != 'alpha') { s += 2; } } "
			  "return s; })()",
		  0 },
		// Objects kept in an array, each moved by its method through this.
		{ "unit_methods",
		  "let units = []; for (let i = 0; i < 100; i++) { units :+ { x: i, y: 0, hp: 10, move: (d) => { "
		  "this.x = this.x + d; this.y = this.y + 1; } }; } let s = 0; for (let r = 0; r < " +
			  N(7000) + "; r++) { for (let i = 0; i < 100; i++) { units[i].move(1); } } for (u of units) { "
			  "s += u.x + u.y; } return s;",
		  "(function () { var units = []; for (var i = 0; i < 100; i++) { units.push({ x: i, y: 0, hp: 10, move: "
		  "function (d) { this.x = this.x + d; this.y = this.y + 1; } }); } var s = 0; for (var r = 0; r < " +
			  N(7000) + "; r++) { for (var i = 0; i < 100; i++) { units[i].move(1); } } for (var i = 0; i < "
			  "units.length; i++) { var u = units[i]; s += u.x + u.y; } return s; })()",
		  100 * 4 * 8 },
		// Objects made and handed to a function that reads their properties.
		{ "object_arguments",
		  "let dist = (a, b) => { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }; "
		  "let p = { x: 1, y: 2 }; let s = 0; for (let i = 0; i < " +
			  N(250000) + "; i++) { let q = { x: i % 50, y: 3 }; s += dist(p, q) % 7; } return s;",
		  "(function () { var dist = function (a, b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); "
		  "}; var p = { x: 1, y: 2 }; var s = 0; for (var i = 0; i < " +
			  N(250000) + "; i++) { var q = { x: i % 50, y: 3 }; s += dist(p, q) % 7; } return s; })()",
		  0 },
		// Objects used as dictionaries with text keys.
		//
		// The huge map's 16,200 tiles keyed by "x,y", filled row by row, then
		// every tile read ten times.
		{ "tile_dictionary",
		  "let n = 0; for (let g = 0; g < " + N(2) +
			  "; g++) { let tiles = {}; for (let y = 0; y < 180; y++) { for (let x = 0; x < 90; x++) { "
			  "tiles[#to_string(x) + ',' + #to_string(y)] = x * y; } } for (let r = 0; r < 10; r++) { "
			  "for (let y = 0; y < 180; y++) { for (let x = 0; x < 90; x++) { "
			  "n += tiles[#to_string(x) + ',' + #to_string(y)] % 7; } } } } return n;",
		  "(function () { var n = 0; for (var g = 0; g < " + N(2) +
			  "; g++) { var tiles = {}; for (var y = 0; y < 180; y++) { for (var x = 0; x < 90; x++) { "
			  "tiles[String(x) + ',' + String(y)] = x * y; } } for (var r = 0; r < 10; r++) { "
			  "for (var y = 0; y < 180; y++) { for (var x = 0; x < 90; x++) { "
			  "n += tiles[String(x) + ',' + String(y)] % 7; } } } } return n; })()",
		  16200.0 * (8 + 6) },
		// 60,000 keys added in a scrambled order, then each read back.
		{ "scrambled_keys",
		  "let o = {}; for (let i = 0; i < 60000; i++) { o['k' + #to_string(i * 7919 % 60000)] = i; } "
		  "let s = 0; for (let j = 0; j < 60000; j++) { s += o['k' + #to_string(j)] % 3; } return s;",
		  "(function () { var o = {}; for (var i = 0; i < 60000; i++) { o['k' + String(i * 7919 % 60000)] = i; } "
		  "var s = 0; for (var i = 0; i < 60000; i++) { s += o['k' + String(i)] % 3; } return s; })()",
		  60000.0 * (8 + 6) },
		// 400,000 words counted over 1,009 different ones, then the counts
		// walked.
		{ "word_count",
		  "let words = []; for (let i = 0; i < 1009; i++) { words :+ 'w' + #to_string(i * 37 % 1009) + 'x'; } "
		  "let n = 0; for (let r = 0; r < " +
			  N(4) +
			  "; r++) { let counts = {}; for (let j = 0; j < 400000; j++) { let w = words[j * 31 % 1009]; "
			  "let c = counts[w]; if (#is_defined(c)) { counts[w] = c + 1; } else { counts[w] = 1; } } "
			  "for (k in counts) { n += counts[k] + 1; } } return n;",
		  "(function () { var words = []; for (var i = 0; i < 1009; i++) { words.push('w' + String(i * 37 % 1009) "
		  "+ 'x'); } var n = 0; for (var r = 0; r < " +
			  N(4) +
			  "; r++) { var counts = {}; for (var j = 0; j < 400000; j++) { var w = words[j * 31 % 1009]; "
			  "var c = counts[w]; if (c !== undefined) { counts[w] = c + 1; } else { counts[w] = 1; } } "
			  "for (var k in counts) { n += counts[k] + 1; } } return n; })()",
		  1009.0 * (8 + 8 + 6) },
		// 100,000 keys added and removed in their byte order, then in a
		// scrambled one.
		{ "fill_empty", FillEmptyProgram(100000), FillEmptyJs(100000), 100000.0 * (8 + 6) },
	};
	return programs;
}

std::string ArrayProgram(long items) {
	return "let a = []; for (let i = 0; i < " + N(items) + "; i++) { a :+ i; } let s = 0; for (v of a) { s += v; } return s;";
}

// A text of four bytes a piece.
std::string TextProgram(long pieces) {
	return "let s = ''; for (let i = 0; i < " + N(pieces) + "; i++) { s += 'ab' + #to_string(i % 10) + ','; } "
		   "return (s)[0::8];";
}

// A text of four bytes a piece, each put in front.
std::string FrontTextProgram(long pieces) {
	return "let s = ''; for (let i = 0; i < " + N(pieces) + "; i++) { s = 'ab' + #to_string(i % 10) + ',' + s; } "
		   "return (s)[0::8];";
}

// One engine with a parsed program; Run runs it once in a fresh global
// context with the builtins and collects after it.
class OskRun {
public:
	explicit OskRun(const std::string& source)
		: m_source(source) {
		m_space = m_engine.GetGCSpace();
		m_space->Accumulate(nullptr, [&]() {
			m_interpreter = new osk::runner::Interpreter(m_space);
			m_engine.Persist(m_interpreter);
			m_parser = new osk::parser::JS(m_space, "bench.js", m_source, 1);
			m_engine.Persist(m_parser);
			m_program.reset(m_parser->Parse());
		});
	}
	~OskRun() {
		m_engine.Unpersist(m_parser);
		m_engine.Unpersist(m_interpreter);
	}
	// The result's text.
	std::string Run() {
		std::string result;
		m_space->Accumulate(nullptr, [&]() {
			auto* global = new osk::context::GlobalContext(&m_engine, "bench.js", m_source);
			osk::ExecutionPointer ep;
			m_builtins.AddToContext(m_space, global, ep);
			auto* value = m_interpreter->Execute(global, ep, m_program.get());
			benchmark::DoNotOptimize(value);
			result = value ? value->ToString() : "undefined";
		});
		while (m_space->Collect()) {
		}
		return result;
	}

private:
	std::string m_source;
	osk::OSK m_engine;
	// The builtins as every script file has them, in a context that is
	// dropped after the run (the engine keeps the contexts it makes).
	osk::builtins::Builtins m_builtins;
	gc::Space* m_space = nullptr;
	osk::runner::Interpreter* m_interpreter = nullptr;
	osk::parser::JS* m_parser = nullptr;
	std::unique_ptr<osk::program::Program> m_program;
};

void RunOsk(benchmark::State& state, const std::string& source) {
	OskRun run(source);
	for (auto _ : state) {
		run.Run();
	}
}

void RunDuktape(benchmark::State& state, const std::string& source) {
	duk_context* ctx = duk_create_heap_default();
	if (duk_pcompile_string(ctx, DUK_COMPILE_EVAL, source.c_str()) != 0) {
		state.SkipWithError("duktape could not compile the program");
		duk_destroy_heap(ctx);
		return;
	}
	for (auto _ : state) {
		duk_dup_top(ctx);
		duk_call(ctx, 0);
		duk_pop(ctx);
	}
	duk_destroy_heap(ctx);
}

// Peak resident memory of one run of f in a child process, in MiB.
template <typename F>
double PeakMiB(F&& f) {
	const pid_t pid = fork();
	if (pid == 0) {
		f();
		_exit(0);
	}
	int status = 0;
	struct rusage usage {};
	if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		return -1;
	}
	return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Keeps the processor time per iteration of every benchmark run: on a
// machine shared with other work it varies far less than the real time.
class Collector : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override {
		for (const auto& run : runs) {
			if (!run.error_occurred && run.iterations > 0) {
				seconds[run.benchmark_name()] =
					run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
			}
		}
		ConsoleReporter::ReportRuns(runs);
	}
	std::map<std::string, double> seconds;
};

double ProcessSeconds() {
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(const std::function<void()>& f, int runs) {
	std::vector<double> times;
	for (int i = 0; i < runs; i++) {
		const double start = ProcessSeconds();
		f();
		times.push_back(ProcessSeconds() - start);
	}
	std::sort(times.begin(), times.end());
	return times[times.size() / 2];
}

// The same for a Duktape program, made once and run again and again.
double DuktapeSeconds(const std::string& source, int runs) {
	duk_context* ctx = duk_create_heap_default();
	if (duk_pcompile_string(ctx, DUK_COMPILE_EVAL, source.c_str()) != 0) {
		duk_destroy_heap(ctx);
		return 0;
	}
	const double seconds = Seconds(
		[ctx]() {
			duk_dup_top(ctx);
			duk_call(ctx, 0);
			duk_pop(ctx);
		},
		runs);
	duk_destroy_heap(ctx);
	return seconds;
}

}  // namespace

int main(int argc, char** argv) {
	// --once=NAME runs one of our programs once and nothing else, for a
	// profiler; --once=duk:NAME runs Duktape's.
	for (int i = 1; i < argc; i++) {
		const std::string argument = argv[i];
		if (argument.rfind("--once=", 0) != 0) {
			continue;
		}
		std::string name = argument.substr(7);
		const bool duk = name.rfind("duk:", 0) == 0;
		if (duk) {
			name = name.substr(4);
		}
		for (const auto& program : Programs()) {
			if (name != program.name) {
				continue;
			}
			if (duk) {
				duk_context* ctx = duk_create_heap_default();
				duk_eval_string(ctx, program.js.c_str());
				std::printf("%s\n", duk_safe_to_string(ctx, -1));
				duk_destroy_heap(ctx);
			}
			else {
				std::printf("%s\n", OskRun(program.osk).Run().c_str());
			}
			return 0;
		}
		std::fprintf(stderr, "no program %s\n", name.c_str());
		return 1;
	}
	// Before anything else grows this process, whose pages every child
	// starts with: the base is what a child that runs nothing takes.
	const double base_peak = PeakMiB([]() {});
	std::vector<double> peaks;
	for (const auto& program : Programs()) {
		peaks.push_back(PeakMiB([&program]() { OskRun(program.osk).Run(); }));
	}

	for (const auto& program : Programs()) {
		benchmark::RegisterBenchmark(("Osk/" + std::string(program.name)).c_str(),
			[&program](benchmark::State& state) { RunOsk(state, program.osk); })
			->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("Duktape/" + std::string(program.name)).c_str(),
			[&program](benchmark::State& state) { RunDuktape(state, program.js); })
			->Unit(benchmark::kMillisecond);
	}
	benchmark::Initialize(&argc, argv);
	Collector collector;
	benchmark::RunSpecifiedBenchmarks(&collector);

	// Within the bound when the peak is at most twice the data kept alive
	// plus 16 MiB.
	std::printf("\n%-14s %10s %10s %10s %10s %10s %10s\n", "program", "ours ms", "duk ms", "ours/duk", "peak MiB",
		"kept MiB", "bound MiB");
	double log_sum = 0;
	int count = 0;
	for (size_t i = 0; i < Programs().size(); i++) {
		const auto& program = Programs()[i];
		const auto ours = collector.seconds.find("Osk/" + std::string(program.name));
		const auto duk = collector.seconds.find("Duktape/" + std::string(program.name));
		if (ours == collector.seconds.end() || duk == collector.seconds.end()) {
			continue;
		}
		const double ratio = ours->second / duk->second;
		const double kept = program.kept_bytes / (1024.0 * 1024.0);
		const double bound = 2 * kept + 16;
		std::printf("%-14s %10.1f %10.1f %10.2f %10.1f %10.2f %10.1f%s\n", program.name, ours->second * 1e3,
			duk->second * 1e3, ratio, peaks[i], kept, bound, peaks[i] > bound ? "  over" : "");
		log_sum += std::log(ratio);
		count++;
	}
	if (count > 0) {
		std::printf("geometric mean of ours/duk: %.2f (processor time; peaks include the %.1f MiB of a child that "
					"runs nothing)\n",
			std::exp(log_sum / count), base_peak);
	}

	// Linear iteration: ten times the items should take about ten times as long.
	const long small = 100000;
	OskRun few(ArrayProgram(small));
	OskRun many(ArrayProgram(small * 10));
	const double t_few = Seconds([&few]() { few.Run(); }, 5);
	const double t_many = Seconds([&many]() { many.Run(); }, 5);
	std::printf("arrays: %ld items %.1f ms, %ld items %.1f ms, ratio %.1f (10 is linear)\n", small, t_few * 1e3,
		small * 10, t_many * 1e3, t_many / t_few);
	// And a text built by appending, up to a megabyte.
	const long pieces = 1 << 18;
	OskRun short_text(TextProgram(pieces / 10));
	OskRun long_text(TextProgram(pieces));
	const double t_short = Seconds([&short_text]() { short_text.Run(); }, 3);
	const double t_long = Seconds([&long_text]() { long_text.Run(); }, 3);
	std::printf("texts: %ld KiB %.1f ms, %ld KiB %.1f ms, ratio %.1f (10 is linear)\n", pieces * 4 / 10 / 1024,
		t_short * 1e3, pieces * 4 / 1024, t_long * 1e3, t_long / t_short);
	// And one built by putting pieces in front.
	OskRun short_front(FrontTextProgram(pieces / 10));
	OskRun long_front(FrontTextProgram(pieces));
	const double t_short_front = Seconds([&short_front]() { short_front.Run(); }, 3);
	const double t_long_front = Seconds([&long_front]() { long_front.Run(); }, 3);
	std::printf("texts in front: %ld KiB %.1f ms, %ld KiB %.1f ms, ratio %.1f (10 is linear)\n",
		pieces * 4 / 10 / 1024, t_short_front * 1e3, pieces * 4 / 1024, t_long_front * 1e3,
		t_long_front / t_short_front);
	// Keys put into an object and taken out: ten times the keys should take
	// about ten times as long (a little more for n log n). Beyond what the
	// caches hold, every kind of table takes longer per key: Duktape's
	// growth on the same program shows how much.
	const long keys = 10000;
	OskRun few_keys(FillEmptyProgram(keys));
	OskRun many_keys(FillEmptyProgram(keys * 10));
	const double t_few_keys = Seconds([&few_keys]() { few_keys.Run(); }, 5);
	const double t_many_keys = Seconds([&many_keys]() { many_keys.Run(); }, 3);
	const double d_few_keys = DuktapeSeconds(FillEmptyJs(keys), 5);
	const double d_many_keys = DuktapeSeconds(FillEmptyJs(keys * 10), 3);
	std::printf("keys: %ld keys %.1f ms, %ld keys %.1f ms, ratio %.1f, Duktape's %.1f (10 is linear, 12.5 n log n)\n",
		keys, t_few_keys * 1e3, keys * 10, t_many_keys * 1e3, t_many_keys / t_few_keys, d_many_keys / d_few_keys);
	benchmark::Shutdown();
	return 0;
}
