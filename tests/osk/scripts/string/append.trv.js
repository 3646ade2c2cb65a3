// Texts built by appending share their bytes with the texts they were built
// from: every text keeps the value it had, whichever is appended to next.
let digits = (n) => {
	let s = '';
	for (let i = 0; i < n; i++) {
		s += #to_string(i % 10);
	}
	return s;
};
// The last few bytes, so long texts print short.
let tail = (s, from) => {
	return (s)[from::];
};

// Kept before an append: unchanged by it, and by the appends after it.
let s = digits(3000);
let kept = s;
s += 'x';
s = s + 'y';
#print(tail(kept, 2995), tail(s, 2995), kept == digits(3000), kept != s);

// Two appends to one text, then a third to the first result.
let a = kept + 'A';
let b = kept + 'B';
let c = a + 'C';
#print(tail(a, 2995), tail(b, 2995), tail(c, 2995), tail(kept, 2995));
#print(a == b, a < b, b > a, c > a, a + 'C' == c, kept < a, #typeof(c));

// An older text appended to after a newer one was made from it.
let older = digits(2000);
let newer = older + 'new';
older += 'old';
newer += '!';
#print(tail(older, 1995), tail(newer, 1995));

// Appending a text to itself, and to the text it was built from.
let twice = kept + kept;
#print((twice)[0::3000] == kept, (twice)[3000::] == kept, twice == digits(3000) + digits(3000));
let again = twice + twice;
#print(tail(again, 11995), (again)[5998::6003], again == twice + kept + kept);

// Copies made by cloning an array share the text, and an append to either
// leaves the other alone.
let original = digits(1500);
let copies = #clone([original]);
let copy = copies[0];
copy += 'c';
original += 'o';
let copies2 = #clone([copy]);
let copy2 = copies2[0];
copy2 += 'd';
#print(tail(original, 1497), tail(copy, 1497), tail(copy2, 1497), copy == original);

// Texts kept in arrays and objects, appended to in place and from outside.
let base = digits(1200);
let list = [base, base];
list[0] = list[0] + 'first';
list[1] = list[1] + 'second';
let holder = { text: base };
holder.text = holder.text + 'prop';
base += 'base';
#print(tail(list[0], 1195), tail(list[1], 1195), tail(holder.text, 1195), tail(base, 1195));
for (let i = 0; i < 3; i++) {
	list[0] = list[0] + #to_string(i);
	holder.text = holder.text + #to_string(i);
}
#print(tail(list[0], 1195), tail(holder.text, 1195), tail(list[1], 1195));

// Texts as keys, in comparisons and in the text functions.
let key = digits(100) + 'k';
let object = {};
object[key] = 1;
object[digits(100) + 'k'] = object[key] + 1;
#print(object[key], #sizeof(#keys(object)), key == digits(100) + 'k', key > digits(101), key < digits(100) + 'l');

let csv = '';
for (let n = 0; n < 1000; n++) {
	csv += 'f' + #to_string(n) + ',';
}
let fields = #split(csv, ',');
#print(#sizeof(fields), fields[0], fields[999], tail(csv, 4880));
let shout = #uppercase(csv);
#print(tail(shout, 4880), #lowercase(shout) == csv, #trim('  ' + csv + '\n') == csv);
#print(#pad(digits(70), 'left', 72, '<'), #is_empty(csv), #is_empty((csv)[0::0]));
#print(#to_int('000000000000000000000000000000000000000000000000000000000000000' + '42') + 1);

// A text built by appending as the reason of an error.
try {
	let reason = digits(80);
	reason += ' failed';
	throw Error(reason);
} catch {
	: (e) => {
		#print(e.type, e.reason);
	}
}

// A text that appending made, in the text forms.
let dumped = digits(64);
dumped += '+';
#print(#to_dump([dumped]), [dumped] == [digits(64) + '+']);
