// Compound assignments and "++"/"--" on a subscript change the element or
// property it names, and the subscript runs once.
let t = { n: 1, f: 1.5, s: 'ab', a: [ 1 ], o: { x: 1 } };
t['n'] += 4;
t['f'] *= 2.0;
t['s'] += 'cd';
t['a'] += [ 2 ];
t['o'] += { y: 2 };
#print(t);
t['n'] -= 1;
t['n'] *= 3;
t['n'] /= 5;
t['f'] /= 2.0;
t['f'] -= 0.25;
#print(t.n, t.f);
t['n'] = 17;
t['n'] %= 5;
#print(t.n, t['n']++, ++t['n'], t['n']--, --t['n'], t.n);

let items = [ 10, 20, 'x' ];
items[0] += 5;
items[1] -= 5;
items[2] += 'y';
items[#to_int('1')] *= 2;
#print(items);
#print(items[0]++, ++items[1], --items[0], items);
// Nested places, one reached through a member and a parenthesised one.
let grid = [ [ 1, 2 ], { k: [ 3 ] } ];
grid[0][1] += 40;
grid[1]['k'][0] -= 1;
(grid[1].k)[0] *= 7;
(grid[0][0]) -= 3;
#print(grid);

// "+=" makes a new array or object, as it does on a variable: a variable
// that held the old one keeps it.
let old = t['a'];
t['a'] += [ 3 ];
#print(old, t.a);

let calls = 0;
let key = () => {
	calls++;
	return 'n';
};
let at = (i) => {
	calls++;
	return i;
};
t[key()] += 10;
t[key()]++;
--items[at(1)];
items[at(0)] %= 7;
#print(t.n, items, calls);
