// A subscript that is itself an element or a property read (o[names[i]],
// a[order[k]]) reads it as a value: the element a reference in the array
// stands for, and an element that is no integer or text refused at the
// subscript.
let scores = { red: 3, blue: 5, green: 8 };
let names = ['blue', 'green', 'red'];
let order = [2, 0, 1];
let picks = [];
for (let i = 0; i < 3; i++) {
	picks :+ scores[names[i]] * 10 + order[order[i]];
}
#print(picks, names[order[0]], scores[names[order[1]]]);
let holder = { key: 'red' };
let refs = [];
refs :+ holder.key;
holder.key = 'green';
#print(scores[refs[0]]);
let fails = (what, f) => {
	try {
		#print(what, f());
	} catch {
		: (e) => {
			#print(what, e.type, e.reason, e.stacktrace[0]);
		}
	}
};
fails('float', () => {
	let weights = [0.5];
	return names[weights[0]];
});
fails('past the end', () => {
	return names[order[9]];
});
fails('object', () => {
	let boxes = [{}];
	return scores[boxes[0]];
});
let deep = () => {
	let boxes = [[1]];
	return names[boxes[0]];
};
deep();
