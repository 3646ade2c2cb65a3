// Texts built by putting pieces in front share their bytes with the texts
// they were built from, as appended ones do: every text keeps the value it
// had, whichever is joined to next, on either side.
let digits = (n) => {
	let s = '';
	for (let i = 0; i < n; i++) {
		s = #to_string(i % 10) + s;
	}
	return s;
};
let head = (s) => {
	return (s)[0::6];
};
let tail = (s, from) => {
	return (s)[from::];
};

// Kept before a piece goes in front: unchanged by it and by those after it.
let s = digits(3000);
let kept = s;
s = 'x' + s;
s = 'y' + s;
#print(head(kept), head(s), tail(s, 2998), kept == digits(3000), (s)[2::] == kept);

// Two pieces in front of one text, then a third in front of the first result.
let a = 'A' + kept;
let b = 'B' + kept;
let c = 'C' + a;
#print(head(a), head(b), head(c), head(kept), a < b, c == 'CA' + kept);

// Pieces on both sides, in turns, and a text joined to itself.
let both = kept;
for (let i = 0; i < 50; i++) {
	both = '<' + both + '>';
}
#print(head(both), tail(both, 3094), #sizeof(#split(both, '<')), both == (both)[0::50] + kept + (both)[3050::]);
let twice = kept + kept;
let front = twice + kept;
let back = kept + twice;
#print(front == back, (back)[0::3000] == kept, twice == digits(3000) + digits(3000));

// A long text built in front of itself, then split; the pieces read back in
// order.
let list = '';
for (let n = 0; n < 5000; n++) {
	list = 'f' + #to_string(n) + ',' + list;
}
let fields = #split(list, ',');
let check = '';
for (let m = 4999; m >= 0; m--) {
	check += 'f' + #to_string(m) + ',';
}
#print(#sizeof(fields), fields[0], fields[4999], list == check, head(list));

// In front of a text held by an object and an array, from outside.
let holder = { text: kept, all: [kept, kept] };
holder.text = 'p' + holder.text;
holder.all[0] = 'q' + holder.all[0];
kept = 'k' + kept;
#print(head(holder.text), head(holder.all[0]), head(holder.all[1]), head(kept));
