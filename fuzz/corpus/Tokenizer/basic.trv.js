// A small script with most kinds of elements.
const list = [1, -2, 3.5, 'it\'s', 'C:\\'];
let total = 0;
for (x of list) {
	if (#typeof(x) == 'Int') {
		total += x;
	} else {
		continue;
	}
}
/* block
   comment */
const f = (a, b) => {
	return a * b - -1;
};
while (total < 10 && !done) { total++; break; }
return { value: total, items: list[1:2], tail: list[0::] };
