// A timer's for-of over what the top level made, whose body writes a value a
// few places ahead and then replaces the subject: each pass gives what the
// subject it began with holds at its place, as at the top level. The junk
// takes whatever a pass freed.
let queue = [1, 2, 3, 4];
#async(0, () => {
	for (v of queue) {
		if (v == 1) {
			queue[2] = { x: 'ahead' };
			queue = [];
		}
		let junk = [v, { y: v }];
		#print(#to_string(v));
	}
});

let table = { a: 1, b: 2, c: 3, d: 4 };
#async(0, () => {
	for (v of table) {
		if (v == 1) {
			table.c = { x: 'ahead' };
			table = {};
		}
		let junk = [v, { y: v }];
		#print(#to_string(v));
	}
});

