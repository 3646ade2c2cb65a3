// Objects of one literal share their keys, yet each keeps values of its own:
// a property left without a value, removed, or added in one object is no
// other's business. Large objects find their keys through an index.
let make = (i) => { return { id: i, name: 'u', hp: i % 3, gone: undefined }; };
let list = [];
for (let i = 0; i < 4; i++) {
	list :+ make(i);
}
#print(#keys(list[0]), #sizeof(#keys(list[0])), list[0]);

list[1].hp = undefined;
list[2].extra = 'x';
list[3].name = 'v';
list[3].gone = 1.5;
for (o of list) {
	#print(#keys(o), o);
}
#print(list[0] == make(0), list[1] == make(1), list[3] == make(3));
#print(#to_dump(list[3]));

// A copy has the same keys; changing either leaves the other.
let copy = #clone(list[2]);
copy.id = 10;
copy.name = undefined;
list[2].more = true;
#print(copy, list[2]);

// Keys removed down to none, then added again.
let one = { a: 1 };
one.a = undefined;
#print(one, #sizeof(#keys(one)));
one.b = 2;
one.a = 3;
#print(one);

// Many keys, written out of order, removed and read back.
let big = {};
for (let j = 39; j >= 0; j--) {
	big['k' + #to_string(j)] = j;
}
for (let m = 0; m < 40; m += 3) {
	big['k' + #to_string(m)] = undefined;
}
let sum = 0;
for (key of #keys(big)) {
	sum += big[key];
}
let names = #keys(big);
#print(#sizeof(names), sum, big.k1, big.k3, big.k39, names[0], names[1]);
big.k3 = 'back';
#print(big.k3, #sizeof(#keys(big)));

// A string in a literal is shared, a number is a value of each object.
let a = { s: 'text', n: 1 };
let b = { s: 'text', n: 1 };
a.n = a.n + 1;
#print(a, b, a.s == b.s);
