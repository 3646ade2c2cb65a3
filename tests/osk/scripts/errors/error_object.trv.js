// A caught error is an object like any other: its keys, a change to one
// error, and the next error, which the change leaves as it was.
let catch_one = (f) => {
	let caught = null;
	try {
		f();
	} catch {
		: (e) => {
			caught = e;
		}
	}
	return caught;
};

let first = catch_one(() => { throw Odd('first'); });
#print(#keys(first), first.type, first.reason, #sizeof(first.stacktrace));
first.reason = 'changed';
first.note = 1;
first.type = undefined;
#print(#keys(first), first.reason, first.note);

let second = catch_one(() => { throw Even('second'); });
#print(#keys(second), second.type, second.reason);
let copy = { error: second };
copy.error.reason = 'in copy';
#print(second.reason, copy.error.reason, copy.error.type);
