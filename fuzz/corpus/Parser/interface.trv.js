// Builds one row of the list.
const make_row = (list, index, label) => {
	let row = { text: label + ' #' + #to_string(index), width: 120, visible: true, tags: [1, 2,], };
	if (index % 2 == 0 && !list.compact) {
		row.class = 'even-row';
	} else if (index > 10) {
		row.height = -14.5;
	} else {
		row.items[] = index;
	}
	for (i of list.items) { i.total += 1; }
	for (let i = 0; i < 3; i++) { row.items :+ i; }
	for (k in row) { #print(k); }
	while (#size(row.items) > 0) { row.items :~; continue; }
	return row;
};
try {
	make_row({ items: [], compact: false }, 1, 'a')(2);
} catch {
	OSKParseError: (e) => { return e.reason; },
	: (e) => { throw e; }
};
switch (x) {
	case 1: { y = a ? b : c; break; }
	case 'two': {}
	default: { z = a[1:3]; }
}
return make_row;
