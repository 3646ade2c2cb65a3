// A call's result as a subscript, read and written, on objects and arrays;
// the call runs once per access.
let counts = { k1: 'one', k2: 'two' };
let x = 1;
#print(counts['k' + #to_string(x)], counts[#to_string('k2')]);

counts[#to_string('k3')] = 'three';
#print(counts);

let calls = 0;
let key = () => {
	calls++;
	return 'n';
};
let totals = { n: 1 };
totals[key()] = totals[key()] + 4;
#print(totals.n, calls);

let items = [ 'a', 'b', 'c' ];
let at = (i) => {
	return i;
};
#print(items[at(2)], items[#to_int('1')]);
items[at(0)] = 'z';
#print(items);

try {
	#print(counts[#to_int('1')]);
} catch {
	: (e) => {
		#print(e.type, e.reason);
	}
}
