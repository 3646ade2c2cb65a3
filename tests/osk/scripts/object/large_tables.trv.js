// A table filled and emptied key by key past the sizes at which it grows,
// shrinks and is indexed: every key is found, in byte order, however it came.
let o = {};
for (let i = 0; i < 300; i++) {
	o['k' + #to_string(i * 7 % 300)] = i;
}
let keys = #keys(o);
#print(#sizeof(keys), keys[0], keys[1], keys[299]);
for (let j = 0; j < 300; j += 3) {
	o['k' + #to_string(j)] = undefined;
}
let found = 0;
let sum = 0;
for (let m = 0; m < 300; m++) {
	let v = o['k' + #to_string(m)];
	if (#is_defined(v)) {
		found++;
		sum += v;
	}
}
#print(found, sum, #sizeof(#keys(o)));
for (let n = 299; n >= 0; n--) {
	o['k' + #to_string(n)] = undefined;
	if (n == 40 || n == 20 || n == 5) {
		#print(#keys(o));
	}
}
#print(o);
